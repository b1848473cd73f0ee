#pragma once

#include "Views/Models/OverrideEditor.h"

#include <QLineEdit>

// A timecode typed as HH:MM:SS:FF. Digits are typed over the field, which
// steps across the separators by itself; the text turns orange while it is
// not a timecode at the field's frame rate.
class TimecodeField : public QLineEdit {
    Q_OBJECT
public:
    explicit TimecodeField(QWidget* parent = nullptr);

    void setFrameRate(const OverrideEditor::Rate& rate);
    // Shows the components as a timecode; days and sub-frames are kept as
    // they are and never shown.
    void setComponents(const OverrideEditor::Components& components);
    OverrideEditor::Components components() const { return m_components; }
    // All four parts typed, and a timecode at the rate.
    bool isValidTimecode() const;
    // The orange of invalid components.
    static QColor invalidColor();

signals:
    void componentsEdited(const OverrideEditor::Components& components);

private:
    void takeText();
    void applyColor();

    OverrideEditor::Rate m_rate = OverrideEditor::editorRate(std::nullopt);
    OverrideEditor::Components m_components;
};
