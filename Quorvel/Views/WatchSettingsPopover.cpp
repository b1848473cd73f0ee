/*
 * Builds a fixed-width settings popover with one stepper row per field of a WatchSettingsForm, and
 * commits the form's working copy at most once. Each arrow click steps the form, and refresh then
 * rereads every value text. It enables each arrow only while the form allows another step that
 * way. finish runs both when the frame reports closed and in the destructor; m_finished makes the
 * second call do nothing.
 */
#include "Views/WatchSettingsPopover.h"

#include "Views/DesignControls.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace {

// One half of a stepper's arrow pair: a small key with a chevron.
class StepArrow : public QAbstractButton {
public:
    StepArrow(bool up, QWidget* parent) : QAbstractButton(parent), m_up(up) {
        setFixedSize(15, 11);
        // Auto-repeat turns a held arrow into repeated clicks. No focus, so the arrows never take
        // keyboard focus inside the popover.
        setAutoRepeat(true);
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const auto appearance = appearanceOf(this);
        const QColor fill =
            ControlDrawing::buttonFill(ControlDrawing::ButtonKind::standard, appearance);
        QColor shown = fill;
        if (isDown()) {
            shown = shown.darker(115);
        }
        // Half-pixel insets keep the 1-pixel outline crisp. The edge the two keys share is left
        // without an inset: the bottom for the upper key and the top for the lower one.
        const QRectF key = QRectF(rect()).adjusted(0.5, m_up ? 0.5 : 0, -0.5, m_up ? 0 : -0.5);
        painter.setPen(QPen(Palette::color(Palette::Role::overlayStrong, palette()), 1));
        painter.setBrush(shown);
        painter.drawRoundedRect(key, 3, 3);

        QColor mark = Palette::color(Palette::Role::textSecondary, palette());
        if (!isEnabled()) {
            mark.setAlphaF(0.35f);
        }
        // A single down chevron is drawn about the key's centre. The upper key rotates the painter
        // half a turn so it points up.
        painter.translate(key.center());
        if (m_up) {
            painter.rotate(180);
        }
        Symbols::draw(painter, Symbols::Symbol::chevronDown, QRectF(-4, -4, 8, 8), mark, 1.2);
    }

private:
    bool m_up;
};

} // namespace

WatchSettingsPopover::WatchSettingsPopover(const WatchFolderSettings& settings,
                                           WatchSettingsForm::Commit commit, QWidget* anchor)
    : PopoverFrame(anchor), m_form(settings, std::move(commit)) {
    content()->setFixedWidth(280);
    auto* column = new QVBoxLayout(content());
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(12);
    auto* title = new QVText(QStringLiteral("Folder settings"), Palette::Role::textTertiary,
                             ControlDrawing::systemFont(12, QFont::Bold), content());
    column->addWidget(title);

    // Each field gets a row with the name at the left, a stretch, then the right-aligned value and
    // the arrow pair stacked with no gap.
    for (const auto field : WatchSettingsForm::fields()) {
        const auto stepper = WatchSettingsForm::stepper(field);
        auto* row = new QHBoxLayout;
        row->setSpacing(6);
        auto* name = new QVText(stepper.name, Palette::Role::textPrimary,
                                ControlDrawing::systemFont(12), content());
        auto* value = new QVText(QString(), Palette::Role::textSecondary,
                                 ControlDrawing::systemFont(12, QFont::Medium), content());
        value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        auto* arrows = new QVBoxLayout;
        arrows->setSpacing(0);
        auto* up = new StepArrow(true, content());
        auto* down = new StepArrow(false, content());
        up->setAccessibleName(QStringLiteral("Increase ") + stepper.name);
        down->setAccessibleName(QStringLiteral("Decrease ") + stepper.name);
        arrows->addWidget(up);
        arrows->addWidget(down);
        row->addWidget(name);
        row->addStretch(1);
        row->addSpacing(8);
        row->addWidget(value);
        row->addLayout(arrows);
        column->addLayout(row);
        // Each stepper is stored under its field, so refresh and the accessors can find its
        // widgets.
        m_steppers.insert(field, {value, up, down});
        connect(up, &QAbstractButton::clicked, this, [this, field] {
            m_form.stepUp(field);
            refresh();
        });
        connect(down, &QAbstractButton::clicked, this, [this, field] {
            m_form.stepDown(field);
            refresh();
        });
    }
    // Fills the value texts and arrow states once, before anything is clicked.
    refresh();
    // Closed by any means: the copy goes back (and the popover deletes itself).
    connect(this, &PopoverFrame::closed, this, &WatchSettingsPopover::finish);
}

WatchSettingsPopover::~WatchSettingsPopover() {
    // Destroyed with its row while open: the copy is still handed back.
    finish();
}

QString WatchSettingsPopover::valueText(WatchSettingsForm::Field field) const {
    return m_steppers.value(field).value->text();
}

QAbstractButton* WatchSettingsPopover::upButton(WatchSettingsForm::Field field) const {
    return m_steppers.value(field).up;
}

QAbstractButton* WatchSettingsPopover::downButton(WatchSettingsForm::Field field) const {
    return m_steppers.value(field).down;
}

void WatchSettingsPopover::refresh() {
    for (auto it = m_steppers.cbegin(); it != m_steppers.cend(); ++it) {
        it->value->setText(m_form.valueText(it.key()));
        it->up->setEnabled(m_form.canStepUp(it.key()));
        it->down->setEnabled(m_form.canStepDown(it.key()));
    }
}

void WatchSettingsPopover::finish() {
    // Guards the single hand-back: closing and then destroying the popover would otherwise commit
    // twice.
    if (m_finished) {
        return;
    }
    m_finished = true;
    m_form.commitIfChanged();
}
