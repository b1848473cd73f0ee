// Runs the job queue without a window: restores "queue.json" from the given
// storage folder, processes every runnable job and exits when the run ends.
// Every console line is echoed to standard output as it is written. SIGTERM
// and SIGINT quit it as a user's Quit would.
//
//   queue_headless <storage folder> [<application folder for the tools>]

#include "Core/BundledToolResolver.h"
#include "Core/WorkerPools.h"
#include "Queue/QueueManager.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int signalPipe[2] = {-1, -1};

void onSignal(int) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(signalPipe[1], &byte, 1);
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    // The worker pools live until the event loop has ended (and the queue saved).
    WorkerPools pools;
    const QStringList args = QCoreApplication::arguments();
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: queue_headless <storage folder> [<tools folder>]\n");
        return 2;
    }
    if (args.size() > 2) {
        BundledToolResolver::setApplicationDirectoryOverride(args.at(2));
    }
    // A signal only writes a byte; the quit itself runs on the event loop.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalPipe) != 0) {
        return 2;
    }
    QSocketNotifier notifier(signalPipe[0], QSocketNotifier::Read);
    QObject::connect(&notifier, &QSocketNotifier::activated, &app, [] {
        char byte = 0;
        [[maybe_unused]] const ssize_t got = ::read(signalPipe[0], &byte, 1);
        QCoreApplication::quit();
    });
    struct sigaction action {};
    action.sa_handler = onSignal;
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);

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
