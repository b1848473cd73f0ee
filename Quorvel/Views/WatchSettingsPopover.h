#pragma once

#include "Views/Models/WatchSettingsForm.h"
#include "Views/PopoverFrame.h"

#include <QAbstractButton>
#include <QHash>

class QVText;

// A watched folder's settings popover, hanging below the row's settings
// button, with four steppers over a WatchSettingsForm. It has no buttons; it
// hands its working copy back once, when it closes however it closes (a click
// outside, Escape, the row going away), and only when something changed.
class WatchSettingsPopover : public PopoverFrame {
    Q_OBJECT

public:
    WatchSettingsPopover(const WatchFolderSettings& settings, WatchSettingsForm::Commit commit,
                         QWidget* anchor);
    ~WatchSettingsPopover() override;

    const WatchSettingsForm& form() const { return m_form; }
    QString valueText(WatchSettingsForm::Field field) const;
    QAbstractButton* upButton(WatchSettingsForm::Field field) const;
    QAbstractButton* downButton(WatchSettingsForm::Field field) const;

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
