// Runs the job queue without a window: restores "queue.json" from the given
// storage folder, processes every runnable job and exits when the run ends.
// Every console line is echoed to standard output as it is written.
//
//   queue_headless <storage folder> [<application folder for the tools>]

#include "Core/BundledToolResolver.h"
#include "Queue/QueueManager.h"

#include <QCoreApplication>
#include <QTimer>

#include <cstdio>

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: queue_headless <storage folder> [<tools folder>]\n");
        return 2;
    }
    if (args.size() > 2) {
        BundledToolResolver::setApplicationDirectoryOverride(args.at(2));
    }
    QueueManager queue(args.at(1));
    qsizetype echoed = 0;
    QObject::connect(&queue, &QueueManager::consoleChanged, &queue, [&] {
        const QStringList& lines = queue.consoleLines();
        for (; echoed < lines.size(); ++echoed) {
            std::printf("%s\n", lines.at(echoed).toUtf8().constData());
        }
        std::fflush(stdout);
    });
    QObject::connect(&queue, &QueueManager::isProcessingChanged, &app, [&] {
        if (!queue.isProcessing()) {
            QCoreApplication::quit();
        }
    });
    queue.startProcessing(false);
    if (queue.pendingJobCount() == 0) {
        return 0;
    }
    return app.exec();
}
