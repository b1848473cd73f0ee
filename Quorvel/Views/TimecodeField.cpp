#include "Views/TimecodeField.h"

#include "Views/ControlDrawing.h"

#include <algorithm>

TimecodeField::TimecodeField(QWidget* parent) : QLineEdit(parent) {
    setInputMask(QStringLiteral("99:99:99:99"));
    QFont font = ControlDrawing::systemFont(15, QFont::Medium);
    font.setFamily(QStringLiteral("monospace"));
    font.setStyleHint(QFont::Monospace);
    setFont(font);
    setAlignment(Qt::AlignCenter);
    setMinimumWidth(QFontMetrics(font).horizontalAdvance(QStringLiteral("00:00:00:00")) + 24);
    setComponents({});
    connect(this, &QLineEdit::textEdited, this, [this] {
        takeText();
        emit componentsEdited(m_components);
    });
}

QColor TimecodeField::invalidColor() {
    return QColor(255, 149, 0);
}

void TimecodeField::setFrameRate(const OverrideEditor::Rate& rate) {
    m_rate = rate;
    applyColor();
}

void TimecodeField::setComponents(const OverrideEditor::Components& components) {
    m_components = components;
    // Two digits a part: a larger value shows as 99, and the field stays
    // orange until it is retyped.
    auto part = [](std::int64_t value) {
        return QString::number(std::clamp<std::int64_t>(value, 0, 99)).rightJustified(2, u'0');
    };
    setText(part(components.hours) + u':' + part(components.minutes) + u':' +
            part(components.seconds) + u':' + part(components.frames));
    applyColor();
}

void TimecodeField::takeText() {
    // A part not typed yet counts as zero; the field stays orange until all are.
    const QStringList parts = text().split(u':');
    if (parts.size() == 4) {
        std::int64_t* targets[] = {&m_components.hours, &m_components.minutes,
                                   &m_components.seconds, &m_components.frames};
        for (int i = 0; i < 4; ++i)
            *targets[i] = parts[i].trimmed().toLongLong();
    }
    applyColor();
}

bool TimecodeField::isValidTimecode() const {
    return hasAcceptableInput() && OverrideEditor::isValid(m_components, m_rate);
}

void TimecodeField::applyColor() {
    // Only the text colour is the field's own; the rest follows the window.
    QPalette colors;
    if (!isValidTimecode()) {
        colors.setColor(QPalette::Text, invalidColor());
    }
    setPalette(colors);
}
