#pragma once

#include <QLineEdit>
#include <QPointer>

#include <functional>

// The rename pattern's plain single-line field: no frame, no background,
// primary text colour. `textEdited` reports every edit; `setBoundText` takes
// the model's text back without moving the caret when it is unchanged.
class CaretTextField : public QLineEdit {
    Q_OBJECT
public:
    explicit CaretTextField(QWidget* parent = nullptr);

    void setBoundText(const QString& text);

protected:
    void changeEvent(QEvent* event) override;

private:
    void applyColours();
};

// Inserts tokens where the field's caret is. It holds the field weakly: once
// the field is gone, an insertion only appends. A field counts as being
// edited while it has the focus, so the token buttons must not take it
// (Qt::NoFocus), as buttons in a popover do not.
class CaretFieldController {
public:
    void setField(QLineEdit* field) { m_field = field; }
    QLineEdit* field() const { return m_field; }

    // Stores the new text through `store`; then, on a later turn of the event
    // loop, gives the field the focus and puts the caret after the token.
    void insert(const QString& token, const QString& currentText,
                const std::function<void(const QString&)>& store);

private:
    QPointer<QLineEdit> m_field;
};
