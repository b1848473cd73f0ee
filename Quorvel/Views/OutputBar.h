#pragma once

#include "App/ConversionViewModel.h"
#include "Views/DesignControls.h"
#include "Views/PopoverFrame.h"

#include <QLabel>
#include <QPointer>
#include <QWidget>

class QLineEdit;

// A switch with its label before it. A click on the label flips it too.
// Spread, it takes the row's width with the switch at the trailing end, so
// that the switches of a column line up.
class OptionSwitch : public QWidget {
    Q_OBJECT
public:
    OptionSwitch(const QString& label, QWidget* parent = nullptr, bool spread = false);
    QString label() const { return m_label->text(); }
    QVSwitch* toggle() const { return m_switch; }
    bool isOn() const;
    // Shows the value without reporting it.
    void setOn(bool on);

signals:
    // Only the user's flips.
    void toggled(bool on);

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    QVText* m_label;
    QVSwitch* m_switch;
};

// The output options the bar does not show: container, a typed file name,
// naming after the source folder and two stored options. Every change goes to
// the view model's settings at once, so only jobs added afterwards get it.
class MoreOptionsPopover : public PopoverFrame {
    Q_OBJECT
public:
    MoreOptionsPopover(ConversionViewModel& viewModel, QWidget* anchor);
    QVSegGroup* containerPicker() const { return m_container; }
    QLineEdit* filenameField() const { return m_filename; }
    const QList<OptionSwitch*>& switches() const { return m_switches; }

private:
    void refresh();

    ConversionViewModel& m_viewModel;
    QVSegGroup* m_container;
    QLineEdit* m_filename;
    QList<OptionSwitch*> m_switches;
};

// Asks whether the pending jobs move to the newly chosen output folder.
// Keep, a click outside and Escape leave the queue as it is.
class ApplyFolderPopover : public PopoverFrame {
    Q_OBJECT
public:
    ApplyFolderPopover(ConversionViewModel& viewModel, QWidget* anchor);
    QLabel* title() const { return m_title; }
    QLabel* explanation() const { return m_explanation; }
    QVButton* keepButton() const { return m_keep; }
    QVButton* applyButton() const { return m_apply; }

private:
    void refresh();

    ConversionViewModel& m_viewModel;
    QLabel* m_title;
    QLabel* m_explanation;
    QVButton* m_keep;
    QVButton* m_apply;
};

// The strip above the queue's inputs: the output folder, the option switches,
// more options and Add to Queue. It keeps no model state: every control
// shows and writes the view model.
class OutputBar : public QWidget {
    Q_OBJECT
public:
    OutputBar(ConversionViewModel& viewModel, QWidget* parent = nullptr);

    QWidget* outputGroup() const { return m_outputGroup; }
    QVPathWell* outputWell() const { return m_well; }
    // The three setting switches, then "Rename files".
    const QList<OptionSwitch*>& switches() const { return m_switches; }
    OptionSwitch* renameSwitch() const { return m_switches.last(); }
    QVIconButton* gearButton() const { return m_gear; }
    QVButton* addButton() const { return m_add; }
    // The popovers while shown.
    MoreOptionsPopover* moreOptionsPopover() const;
    ApplyFolderPopover* applyFolderPopover() const;

    // The rename popover opened for renameOptionsRequested; the bar closes it
    // when renaming is switched off.
    void adoptRenamePopover(QWidget* popover);

signals:
    // Renaming was switched on: show the rename options under the anchor.
    void renameOptionsRequested(QWidget* anchor);

protected:
    void paintEvent(QPaintEvent*) override;
    void showEvent(QShowEvent* event) override;

private:
    void refresh();
    void followRename();
    void followApplyFolderPrompt();
    void toggleMoreOptions();

    ConversionViewModel& m_viewModel;
    QWidget* m_outputGroup;
    QVPathWell* m_well;
    QList<OptionSwitch*> m_switches;
    QVIconButton* m_gear;
    QVButton* m_add;
    bool m_renameShown;
    QPointer<MoreOptionsPopover> m_moreOptions;
    QPointer<ApplyFolderPopover> m_applyFolder;
    QPointer<QWidget> m_renamePopover;
};
