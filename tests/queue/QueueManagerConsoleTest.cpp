/*
 * Builds a QueueManager over a temporary folder with faked sleep and diagnostic services and
 * checks its bookkeeping. It covers console lines stamped with the time, escaped and capped at
 * 5000; sleep prevention taken at most once per enable; folder access recorded by normalized path;
 * and the default mirror into the shared DiagnosticLogger.
 */
#include "Core/DiagnosticLogger.h"
#include "Queue/QueueManager.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUuid>

#include <gtest/gtest.h>

namespace {

// Records the fake sleep assertion: how many were granted, which handles were released and in what
// order, and whether the next request is refused.
struct SleepLog {
    int acquired = 0;
    QList<int> released;
    bool refuse = false;
};

QueueManager::Services fakeServices(SleepLog& sleep, QStringList* diagnostic = nullptr) {
    QueueManager::Services services = QueueManager::defaultServices();
    services.sleepAssertion =
        QueueManager::SleepAssertion{[&sleep] { return sleep.refuse ? -1 : 40 + sleep.acquired++; },
                                     [&sleep](int handle) {
                                         sleep.released.append(handle);
                                     }};
    // A null list makes the mirror drop each message.
    services.diagnosticLog = [diagnostic](const QString& m) {
        if (diagnostic) {
            diagnostic->append(m);
        }
    };
    return services;
}

QStringList messages(const QueueManager& queue) {
    QStringList out;
    for (const QString& line : queue.consoleLines()) {
        // Strips the "[hh:mm:ss] " stamp by cutting after the first "] ". A line without one would
        // lose only its first character, because indexOf gives -1.
        out.append(line.mid(line.indexOf(QStringLiteral("] ")) + 2));
    }
    return out;
}

} // namespace

TEST(QueueConsole, LinesAreStampedBoundedAndMirroredBare) {
    QTemporaryDir dir;
    SleepLog sleep;
    QStringList diagnostic;
    QueueManager queue(dir.path(), &QueueManager::defaultWriteQueue,
                       &QueueManager::defaultPreserveUnreadableQueue,
                       fakeServices(sleep, &diagnostic));
    int announcements = 0;
    QObject::connect(&queue, &QueueManager::consoleChanged, [&] { ++announcements; });

    // A name holding a line break stays on its one line, in the console and the log.
    queue.log(QStringLiteral("Scanning /cards/two\nlines\r"));
    ASSERT_EQ(queue.consoleLines().size(), 1);
    // The console line keeps the stamp and shows the line break and carriage return as backslash
    // escapes; the mirror gets the same escaped text without the stamp.
    EXPECT_TRUE(
        QRegularExpression(
            QStringLiteral("^\\[\\d\\d:\\d\\d:\\d\\d\\] Scanning /cards/two\\\\nlines\\\\r$"))
            .match(queue.consoleLines().first())
            .hasMatch())
        << queue.consoleLines().first().toStdString();
    EXPECT_EQ(diagnostic, QStringList{"Scanning /cards/two\\nlines\\r"});

    // These 5000 lines make 5001 in all, so the cap drops the oldest, the Scanning line. The
    // console then runs from 2 to 5001, while every line was still announced and mirrored.
    for (int i = 2; i <= 5001; ++i) {
        queue.log(QString::number(i));
    }
    EXPECT_EQ(queue.consoleLines().size(), 5000);
    EXPECT_TRUE(queue.consoleLines().first().endsWith("] 2"));
    EXPECT_TRUE(queue.consoleLines().last().endsWith("] 5001"));
    EXPECT_EQ(announcements, 5001);
    EXPECT_EQ(diagnostic.size(), 5001);
}

TEST(QueueConsole, SleepLockIsTakenOncePerRunAndRefusalIsSilent) {
    QTemporaryDir dir;
    SleepLog sleep;
    QueueManager queue(dir.path(), &QueueManager::defaultWriteQueue,
                       &QueueManager::defaultPreserveUnreadableQueue, fakeServices(sleep));
    for (int run = 0; run < 2; ++run) {
        queue.enableSleepPrevention();
        queue.enableSleepPrevention(); // already held: nothing more
        EXPECT_TRUE(queue.isSleepPrevented());
        queue.disableSleepPrevention();
        queue.disableSleepPrevention(); // nothing held: nothing more
    }
    // Each of the two runs acquired once and released its own handle, in order.
    EXPECT_EQ(sleep.acquired, 2);
    EXPECT_EQ(sleep.released, (QList<int>{40, 41}));
    EXPECT_EQ(messages(queue),
              (QStringList{"Sleep prevention enabled", "Sleep prevention disabled",
                           "Sleep prevention enabled", "Sleep prevention disabled"}));

    // Once the request is refused, enable logs nothing and disable has nothing to release, so the
    // console stays empty after clearing.
    sleep.refuse = true;
    queue.clearConsole();
    queue.enableSleepPrevention();
    EXPECT_FALSE(queue.isSleepPrevented());
    queue.disableSleepPrevention();
    EXPECT_TRUE(queue.consoleLines().isEmpty());
    EXPECT_EQ(sleep.released.size(), 2);
}

TEST(QueueConsole, FolderAccessIsRecordedOnceInStandardForm) {
    QTemporaryDir dir;
    SleepLog sleep;
    QueueManager queue(dir.path(), &QueueManager::defaultWriteQueue,
                       &QueueManager::defaultPreserveUnreadableQueue, fakeServices(sleep));
    const QString folder = dir.filePath("src");
    ASSERT_TRUE(QDir().mkpath(folder));

    EXPECT_EQ(queue.beginSecurityScopedAccess(folder), SecurityScopedAccessResult::started);
    // "/./src/" normalizes to the same folder, so it is reported as already being accessed and can
    // later be ended under another spelling.
    EXPECT_EQ(queue.beginSecurityScopedAccess(dir.path() + "/./src/"),
              SecurityScopedAccessResult::alreadyAccessing);
    queue.endSecurityScopedAccess(dir.filePath("other")); // never started: no change
    EXPECT_EQ(queue.accessedFolders().size(), 1);
    queue.endSecurityScopedAccess(dir.path() + "/./src");
    EXPECT_TRUE(queue.accessedFolders().isEmpty());
    queue.endSecurityScopedAccess(folder); // already ended: no change
    EXPECT_TRUE(queue.accessedFolders().isEmpty());

    // A missing path and a plain file both fail and add nothing.
    EXPECT_EQ(queue.beginSecurityScopedAccess(dir.filePath("missing")),
              SecurityScopedAccessResult::failed);
    QFile file(dir.filePath("plain"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    EXPECT_EQ(queue.beginSecurityScopedAccess(file.fileName()), SecurityScopedAccessResult::failed);
    EXPECT_TRUE(queue.accessedFolders().isEmpty());
}

TEST(QueueConsole, DefaultMirrorIsTheDiagnosticLog) {
    QTemporaryDir dir;
    SleepLog sleep;
    QueueManager::Services services = fakeServices(sleep);
    services.diagnosticLog = QueueManager::defaultServices().diagnosticLog;
    QueueManager queue(dir.path(), &QueueManager::defaultWriteQueue,
                       &QueueManager::defaultPreserveUnreadableQueue, services);
    // A fresh UUID makes the line unmistakable; the shared logger's last line must end with it
    // after a stamp.
    const QString marker = QUuid::createUuid().toString();
    queue.log(marker);
    const auto recent = DiagnosticLogger::shared().recentLines(1);
    ASSERT_TRUE(recent.has_value());
    EXPECT_TRUE(recent->endsWith("] " + marker)) << recent->toStdString();
}
