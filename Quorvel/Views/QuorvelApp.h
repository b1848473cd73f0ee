#pragma once

#include "App/AppPreferences.h"
#include "App/ConversionViewModel.h"
#include "App/MenuModel.h"
#include "App/UpdaterController.h"
#include "Views/Appearance.h"
#include "Views/MainWindow.h"
#include "Views/QtFolderChooser.h"

#include <QHash>
#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>

class QAction;
class QueueManager;

// What later parts plug into the shell. A missing action leaves its menu
// item disabled; a missing launch hook does nothing.
struct ShellHooks {
    std::function<void()> showHelp;
    std::function<void()> sendFeedback;
    std::function<void()> leaveTip;
    std::function<void()> about;
    std::function<void()> openWatchFolders;
    // Runs once the main window shows (watching from launch).
    std::function<void()> launch;
    // The main window's regions; the stand-ins when none is given.
    std::optional<MainWindowRegions> regions;
};

// The application's long-lived objects and their wiring: the view model over
// the queue, the update controller, the icon controller, the main window
// with its menus, and the appearance that follows the stored choices.
class QuorvelApp : public QObject {
    Q_OBJECT

public:
    QuorvelApp(QueueManager& queue, AppPreferences& preferences, ShellHooks hooks,
               QObject* parent = nullptr);
    ~QuorvelApp() override;

    ConversionViewModel& viewModel() { return *m_viewModel; }
    UpdaterController& updater() { return *m_updater; }
    AppIconController& iconController() { return m_icons; }
    MainWindow& mainWindow() { return *m_window; }
    QAction* action(MenuModel::Command command) const { return m_actions.value(command); }
    // Replaces the folder dialog (tests answer at once).
    void setFolderChooser(FolderChooser* chooser);

    // Shows the main window: applies the stored appearance, shows the icon
    // it calls for, and posts the launch hook to run once the window shows.
    void showMainWindow();

private:
    void buildMenus();
    void refreshMenus();
    void run(MenuModel::Command command);
    std::function<void()> hook(MenuModel::Command command) const;
    void showUpdateOutcome(const UpdaterController::Outcome& outcome);

    QueueManager& m_queue;
    AppPreferences& m_preferences;
    ShellHooks m_hooks;
    std::unique_ptr<ConversionViewModel> m_viewModel;
    std::unique_ptr<UpdaterController> m_updater;
    AppIconController m_icons;
    QtFolderChooser m_chooser;
    std::unique_ptr<MainWindow> m_window;
    QHash<MenuModel::Command, QAction*> m_actions;
    QHash<MenuModel::Command, MenuModel::EnabledRule> m_rules;
    bool m_launched = false;
};
