#include "App/AppPreferences.h"
#include "Platform/SingleInstance.h"
#include "Queue/QueueManager.h"
#include "Views/QuorvelApp.h"

#include <QApplication>
#include <QMessageBox>
#include <QStyleFactory>

#include <cstdio>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Quorvel"));
    QApplication::setApplicationName(QStringLiteral("Quorvel"));
    QApplication::setApplicationVersion(QStringLiteral(QUORVEL_VERSION));
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));

    const auto lock = SingleInstance::acquire(SingleInstance::defaultLockPath());
    if (!lock) {
        std::fprintf(stderr, "%s\n", qPrintable(SingleInstance::alreadyRunningMessage));
        QMessageBox::warning(nullptr, QStringLiteral("Quorvel"),
                             SingleInstance::alreadyRunningMessage);
        return 1;
    }

    AppPreferences preferences;
    QuorvelApp shell(QueueManager::shared(), preferences, ShellHooks{});
    shell.showMainWindow();
    return app.exec();
}
