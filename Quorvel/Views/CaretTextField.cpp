/*
 * Provides a frameless line edit whose text stays primary-coloured on a transparent base across
 * palette changes. The controller inserts a token at the field's caret or over its selection
 * through the caller's store callback. On a later turn of the event loop it gives the field the
 * focus and puts the caret after the token.
 */
#include "Views/CaretTextField.h"

#include "Views/Models/Palette.h"
#include "Views/Models/TokenInsertion.h"

#include <QEvent>
#include <QTimer>

CaretTextField::CaretTextField(QWidget* parent) : QLineEdit(parent) {
    setFrame(false);
    setAttribute(Qt::WA_MacShowFocusRect, false);
    applyColours();
}

void CaretTextField::setBoundText(const QString& text) {
    // Equal text is not set again, so an echo from the model does not reset the caret or the
    // selection.
    if (this->text() != text) {
        setText(text);
    }
}

void CaretTextField::changeEvent(QEvent* event) {
    QLineEdit::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) {
        applyColours();
    }
}

void CaretTextField::applyColours() {
    QPalette colours = palette();
    const QColor text = Palette::textPrimary(colours);
    if (colours.color(QPalette::Text) == text && colours.color(QPalette::Base) == Qt::transparent) {
        return; // already ours; setting it again would loop through PaletteChange
    }
    colours.setColor(QPalette::Text, text);
    colours.setColor(QPalette::Base, Qt::transparent);
    setPalette(colours);
}

void CaretFieldController::insert(const QString& token, const QString& currentText,
                                  const std::function<void(const QString&)>& store) {
    if (!m_field) {
        store(TokenInsertion::apply(currentText, token, std::nullopt).text);
        return;
    }
    std::optional<TokenInsertion::Range> range;
    // Without the focus no range is passed, and TokenInsertion picks the place.
    if (m_field->hasFocus()) {
        range = m_field->hasSelectedText() ? TokenInsertion::Range{m_field->selectionStart(),
                                                                   m_field->selectedText().size()}
                                           : TokenInsertion::Range{m_field->cursorPosition(), 0};
    }
    const TokenInsertion inserted = TokenInsertion::apply(currentText, token, range);
    store(inserted.text);
    // The weak copy lets the deferred call see that the field was deleted. Passing it as the
    // timer's context also cancels the call when the field is destroyed.
    const QPointer<QLineEdit> field = m_field;
    // Deferred so that whatever store sets off runs before the caret is placed.
    QTimer::singleShot(0, field, [field, caret = inserted.caret] {
        if (!field) {
            return;
        }
        if (field->window()) {
            field->setFocus(Qt::OtherFocusReason);
        }
        field->setCursorPosition(int(caret));
    });
}
