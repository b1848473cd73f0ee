/*
 * Checks that the queue file and the speed history refuse anything at their path that is not a
 * small regular file: a named pipe, a symbolic link, a folder or an oversized file. For each kind,
 * plant() puts it where the stored file belongs while a real file elsewhere serves as a link
 * target. The test opens the queue or tracker, requires it to finish within a second, and compares
 * snapshots of the file elsewhere to show it was left unchanged.
 */
#include "QueueTestSupport.h"

#include <QElapsedTimer>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace QueueTest;

namespace {

// The things that can stand where a stored file should be.
enum class Planted { fifo, linkToDevice, linkToFileElsewhere, folder, oversizedFile };

struct Plant {
    Planted kind;
    const char* name;
    // Matched word for word inside the recovery reason and the console warning.
    const char* reason; // what the refusal must say was found
};

const Plant kPlants[] = {
    {Planted::fifo, "named pipe", "it is a named pipe, not a regular file"},
    {Planted::linkToDevice, "link to /dev/zero", "it is a symbolic link, which is never followed"},
    {Planted::linkToFileElsewhere, "link to a file elsewhere",
     "it is a symbolic link, which is never followed"},
    {Planted::folder, "folder", "it is a folder, not a regular file"},
    {Planted::oversizedFile, "300 MiB file", "it is larger than 268435456 bytes"},
};

// Plants `kind` at `path`; a link to a file elsewhere points at `elsewhere`.
void plant(Planted kind, const QString& path, const QString& elsewhere) {
    const QByteArray native = QFile::encodeName(path);
    switch (kind) {
    case Planted::fifo:
        ASSERT_EQ(::mkfifo(native.constData(), 0600), 0);
        break;
    case Planted::linkToDevice:
        ASSERT_EQ(::symlink("/dev/zero", native.constData()), 0);
        break;
    case Planted::linkToFileElsewhere:
        ASSERT_EQ(::symlink(QFile::encodeName(elsewhere).constData(), native.constData()), 0);
        break;
    case Planted::folder:
        ASSERT_TRUE(QDir().mkpath(path));
        break;
    case Planted::oversizedFile:
        writeFile(path, "[]");
        // Truncating past the end makes a sparse file: its size reads as 300 MiB while it takes
        // little disk space.
        ASSERT_EQ(::truncate(native.constData(), 300LL * 1024 * 1024), 0); // sparse
        break;
    }
}

struct Snapshot {
    QByteArray bytes;
    // The modification time in nanoseconds catches a rewrite even when it leaves the same bytes.
    qint64 mtimeNs = 0;
    bool operator==(const Snapshot&) const = default;
};

Snapshot snapshot(const QString& path) {
    struct stat status {};
    ::stat(QFile::encodeName(path).constData(), &status);
    // A failed stat leaves the zeroed struct, so a missing file gives empty bytes and time 0.
    return {readFile(path), qint64(status.st_mtim.tv_sec) * 1'000'000'000 + status.st_mtim.tv_nsec};
}

} // namespace

TEST(StoredFileKinds, AQueueFileThatIsNotARegularFileTakesTheUnreadablePathAtOnce) {
    for (const Plant& p : kPlants) {
        SCOPED_TRACE(p.name);
        Fixture f;
        QDir().mkpath(f.storage());
        const QString elsewhere = f.dir.filePath(QStringLiteral("elsewhere.json"));
        writeFile(elsewhere, encode({job("/o/secret.mp4")}));
        const Snapshot before = snapshot(elsewhere);
        plant(p.kind, f.queueFile(), elsewhere);

        QElapsedTimer timer;
        timer.start();
        auto queue = f.open();
        // Reading a pipe with no writer or /dev/zero would not finish within a second, so passing
        // shows neither was read.
        EXPECT_LT(timer.elapsed(), 1000);

        ASSERT_TRUE(queue->recoveryState().has_value());
        const QString expected =
            QStringLiteral("Could not read \"queue.json\": ") + QString::fromUtf8(p.reason);
        // Neither read nor copied: what stands there is left alone and saves wait.
        EXPECT_EQ(queue->recoveryState()->reason,
                  expected + QStringLiteral(" Preservation failed: ") + expected);
        EXPECT_FALSE(queue->recoveryState()->writesAllowed);
        EXPECT_TRUE(queue->jobs().isEmpty());
        ASSERT_EQ(messages(*queue).size(), 1);
        EXPECT_TRUE(messages(*queue).first().startsWith(
            QStringLiteral("Warning: Could not load queue (") + expected));

        // The application goes on: new work lives in memory.
        queue->replaceJobs({job("/o/new.mp4")});
        // Saving is refused while writes are off, but the replaced job stays in memory.
        EXPECT_FALSE(queue->saveQueue());
        EXPECT_EQ(queue->jobs().size(), 1);

        EXPECT_EQ(snapshot(elsewhere), before);
        // No recovery copy was made next to the queue file.
        EXPECT_TRUE(QDir(f.storage())
                        .entryList({QStringLiteral("queue-recovery-*")}, QDir::AllEntries)
                        .isEmpty());
    }
}

TEST(StoredFileKinds, ASpeedHistoryThatIsNotARegularFileIsIgnoredAtOnce) {
    for (const Plant& p : kPlants) {
        SCOPED_TRACE(p.name);
        QTemporaryDir dir;
        const QString storage = dir.filePath(QStringLiteral("Quorvel"));
        QDir().mkpath(storage);
        const QString elsewhere = dir.filePath(QStringLiteral("elsewhere.json"));
        writeFile(elsewhere, R"([{"bytesProcessed": 1}])");
        const Snapshot before = snapshot(elsewhere);
        plant(p.kind, storage + QStringLiteral("/speed_records.json"), elsewhere);

        QElapsedTimer timer;
        timer.start();
        SpeedTracker tracker(storage);
        EXPECT_LT(timer.elapsed(), 1000);
        // The history starts empty whatever stands at its path.
        EXPECT_TRUE(tracker.records().isEmpty());
        EXPECT_EQ(snapshot(elsewhere), before);
    }
}
