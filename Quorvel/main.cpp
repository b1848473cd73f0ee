/*
 * Starts the application. It configures Qt and refuses to run a second instance. It then registers
 * help, builds the feedback commands, and wires the shell's hooks to help, feedback and the watch
 * folders. Finally it runs the event loop. Declaration order matters: the worker pools and every
 * object the hooks capture by reference are created before the shell, so they outlive it.
 */
#include "App/AppPreferences.h"
#include "Brisolde/HelpContent.h"
#include "Brisolde/HelpWindowController.h"
#include "Core/DiagnosticLogger.h"
#include "Core/WorkerPools.h"
#include "HalbernCommands.h"
#include "HalbernConfig.h"
#include "Platform/SingleInstance.h"
#include "Queue/QueueManager.h"
#include "Views/Models/Palette.h"
#include "Views/QtFolderChooser.h"
#include "Views/QuorvelApp.h"
#include "Views/WatchFoldersWindow.h"
#include "Watch/WatchFolderManager.h"

#include <QAction>
#include <QApplication>
#include <QMessageBox>
#include <QStyleFactory>

#include <cstdio>
#include <memory>
#include <variant>

namespace {

// The shipped help topics, or an empty help titled "Quorvel Help".
HelpContent helpContent() {
    // `load` returns a variant; anything other than content falls back to the empty help.
    auto loaded = HelpContent::load(QStringLiteral("help-manifest"), QStringLiteral(":/help"));
    if (auto* content = std::get_if<HelpContent>(&loaded)) {
        return *content;
    }
    return HelpContent({}, QStringLiteral("Quorvel Help"));
}

} // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    // The worker pools live until the event loop has ended (and the queue saved).
    WorkerPools pools;
    QApplication::setOrganizationName(QStringLiteral("Quorvel"));
    QApplication::setApplicationName(QStringLiteral("Quorvel"));
    QApplication::setApplicationVersion(QStringLiteral(QUORVEL_VERSION));
    // The build property is set only when a build number was configured.
    if (const QString build = QStringLiteral(QUORVEL_BUILD_NUMBER); !build.isEmpty())
        app.setProperty(DiagnosticLogger::buildVersionProperty, build);
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));

    // The lock object must stay alive for the whole of `main` to keep other instances out.
    const auto lock = SingleInstance::acquire(SingleInstance::defaultLockPath());
    if (!lock) {
        // The message goes both to stderr and to a dialog, so it is seen even without a visible
        // window.
        std::fprintf(stderr, "%s\n", qPrintable(SingleInstance::alreadyRunningMessage));
        QMessageBox::warning(nullptr, QStringLiteral("Quorvel"),
                             SingleInstance::alreadyRunningMessage);
        return 1;
    }

    AppPreferences preferences;
    HelpWindowController::registerContent(helpContent());
    // The log provider runs only when called, supplying the 80 most recent lines at that moment.
    HalbernCommands halbern(
        HalbernConfig::quorvel(preferences.settings(), Palette::accent(),
                               [] { return DiagnosticLogger::shared().recentLines(80); }),
        true, true);

    ShellHooks hooks;
    hooks.showHelp = [] {
        HelpWindowController::showRegisteredHelp();
    };
    hooks.sendFeedback = [&halbern] {
        halbern.feedbackAction()->trigger();
    };
    hooks.leaveTip = [&halbern] {
        halbern.tipAction()->trigger();
    };
    hooks.about = [&halbern] {
        halbern.aboutAction()->trigger();
    };
    // Watching starts once the main window shows, so a slow folder never
    // delays the first window.
    WatchFolderManager watchFolders(QueueManager::shared(), preferences.settings());
    QtFolderChooser watchChooser;
    std::unique_ptr<WatchFoldersWindow> watchWindow;
    hooks.launch = [&watchFolders] {
        watchFolders.start();
    };
    // The window is created on first use and reused afterwards; show, raise and activate bring it
    // to the front each time.
    hooks.openWatchFolders = [&] {
        if (!watchWindow) {
            watchWindow = std::make_unique<WatchFoldersWindow>(watchFolders, watchChooser);
            watchChooser.setParent(watchWindow.get());
        }
        watchWindow->show();
        watchWindow->raise();
        watchWindow->activateWindow();
    };
    // The hooks are moved into the shell; their lambdas still refer to the locals above.
    QuorvelApp shell(QueueManager::shared(), preferences, std::move(hooks));
    shell.showMainWindow();
    const int status = app.exec();
    // The watch window is destroyed before the shell and the other locals leave scope.
    watchWindow.reset();
    return status;
}
