#include "App/AppPreferences.h"
#include "Platform/AppStorage.h"
#include "Queue/QueueManager.h"
#include "Views/QuorvelApp.h"

#include <QApplication>
#include <QLockFile>
#include <QMessageBox>
#include <QStyleFactory>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Quorvel"));
    QApplication::setApplicationName(QStringLiteral("Quorvel"));
    QApplication::setApplicationVersion(QStringLiteral(QUORVEL_VERSION));
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));

    // One instance at a time: two would overwrite each other's queue file.
    AppStorage::ensureDirectory();
    QLockFile lock(AppStorage::filePath(QStringLiteral("quorvel.lock")));
    lock.setStaleLockTime(0); // a lock left by a crashed run is taken over
    if (!lock.tryLock(0)) {
        QMessageBox::warning(nullptr, QStringLiteral("Quorvel"),
                             QStringLiteral("Quorvel is already running."));
        return 1;
    }

    AppPreferences preferences;
    QuorvelApp shell(QueueManager::shared(), preferences, ShellHooks{});
    shell.showMainWindow();
    return app.exec();
}
