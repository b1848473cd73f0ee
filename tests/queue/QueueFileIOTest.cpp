/*
 * Checks QueueFileIO's three operations on files in a temporary folder: atomic replacement with
 * owner-only permissions, reading that tells a missing file from an unreadable one, and copying
 * that refuses an existing destination.
 */
#include "Queue/QueueFileIO.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {
QByteArray contents(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
// Masks st_mode down to the permission bits, set-id and sticky bits included. A failed stat leaves
// the zeroed struct, so 0 comes back.
mode_t modeOf(const QString& path) {
    struct stat info {};
    ::stat(QFile::encodeName(path).constData(), &info);
    return info.st_mode & 07777;
}
} // namespace

TEST(QueueFileIO, AtomicWriteReplacesWholeFileOwnerOnlyAndLeavesNoLeftovers) {
    QTemporaryDir dir;
    const QString path = dir.filePath("queue.json");
    ASSERT_TRUE(QueueFileIO::writeAtomically("[1]", path).ok());
    ASSERT_TRUE(QueueFileIO::writeAtomically("[2, 3]", path).ok());
    EXPECT_EQ(contents(path), "[2, 3]");
    // Mode 0600 means read and write for the owner only, and the listing shows no temporary file
    // left beside the result.
    EXPECT_EQ(modeOf(path), mode_t(0600));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{"queue.json"});
}

TEST(QueueFileIO, FailedWriteKeepsThePreviousFileAndCleansUp) {
    QTemporaryDir dir;
    // A folder where the file should be: the final rename must fail.
    const QString path = dir.filePath("queue.json");
    ASSERT_TRUE(QDir().mkpath(path + "/inside"));
    const auto result = QueueFileIO::writeAtomically("[]", path);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().kind, QueueFileError::Kind::writeFailed);
    // The message names only the file and carries the system's text for the failed rename.
    EXPECT_EQ(result.error().message(), "Could not save \"queue.json\": Is a directory");
    EXPECT_TRUE(QDir(path + "/inside").exists());
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{"queue.json"});

    // A missing parent folder also fails, because the write does not create folders.
    EXPECT_FALSE(QueueFileIO::writeAtomically("[]", dir.filePath("missing/queue.json")).ok());
}

TEST(QueueFileIO, ReadTellsMissingFromUnreadable) {
    QTemporaryDir dir;
    EXPECT_EQ(QueueFileIO::readAll(dir.filePath("none")).error().kind,
              QueueFileError::Kind::missing);
    // Reading a directory counts as readFailed, not missing, and the 200,000-byte file comes back
    // whole.
    EXPECT_EQ(QueueFileIO::readAll(dir.path()).error().kind, QueueFileError::Kind::readFailed);
    ASSERT_TRUE(QueueFileIO::writeAtomically(QByteArray(200'000, 'x'), dir.filePath("big")).ok());
    EXPECT_EQ(QueueFileIO::readAll(dir.filePath("big")).value().size(), 200'000);
}

TEST(QueueFileIO, CopyNeverReplacesAndLeavesTheSourceInPlace) {
    QTemporaryDir dir;
    const QString source = dir.filePath("queue.json");
    ASSERT_TRUE(QueueFileIO::writeAtomically("{broken", source).ok());
    // Contents are copied as bytes without being parsed, so even an invalid queue file can be
    // kept.
    ASSERT_TRUE(QueueFileIO::copyExclusively(source, dir.filePath("copy.json")).ok());
    EXPECT_EQ(contents(dir.filePath("copy.json")), "{broken");
    EXPECT_EQ(contents(source), "{broken");

    ASSERT_TRUE(QueueFileIO::writeAtomically("other", dir.filePath("taken.json")).ok());
    // An existing destination is refused with copyFailed and keeps its own contents.
    EXPECT_EQ(QueueFileIO::copyExclusively(source, dir.filePath("taken.json")).error().kind,
              QueueFileError::Kind::copyFailed);
    EXPECT_EQ(contents(dir.filePath("taken.json")), "other");
}
