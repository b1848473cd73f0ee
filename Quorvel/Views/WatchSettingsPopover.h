#pragma once

#include "Views/Models/WatchSettingsForm.h"

#include <QAbstractButton>
#include <QFrame>
#include <QHash>

class QVText;

// A watched folder's settings popover: a popup below the row's settings
// button with four steppers over a WatchSettingsForm. It has no buttons; it
// hands its working copy back once, when it hides, however it closes (a click
// outside, Escape, the row going away), and only when something changed.
class WatchSettingsPopover : public QFrame {
    Q_OBJECT

public:
    WatchSettingsPopover(const WatchFolderSettings& settings, WatchSettingsForm::Commit commit,
                         QWidget* parent = nullptr);
    ~WatchSettingsPopover() override;

    // Shows the popover below the anchor, centred on it, kept on its screen.
    void popUp(QWidget* anchor);

    const WatchSettingsForm& form() const { return m_form; }
    QString valueText(WatchSettingsForm::Field field) const;
    QAbstractButton* upButton(WatchSettingsForm::Field field) const;
    QAbstractButton* downButton(WatchSettingsForm::Field field) const;

protected:
    void hideEvent(QHideEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    struct Stepper {
        QVText* value;
        QAbstractButton* up;
        QAbstractButton* down;
    };
    void refresh();
    void finish();

    WatchSettingsForm m_form;
    QHash<WatchSettingsForm::Field, Stepper> m_steppers;
    bool m_finished = false;
};
