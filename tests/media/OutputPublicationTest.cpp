/*
 * Covers OutputPublication's staging folders, its conflict check, publishing a staged file onto a
 * destination name and removal of leftovers, plus ExclusiveTempFile's private temporary files.
 * Each test works in its own QTemporaryDir. Helpers write and read files, read permission bits
 * with lstat and pull the errno out of a Failure. The tests can then compare exact outcomes: which
 * names block publication, which errno a failed step reports and what is left on disk.
 */
#include "Media/OutputPublication.h"
#include "Media/ErrorMessage.h"
#include "Media/ExclusiveTempFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <sys/stat.h>

namespace {

QString writeFile(const QString& path, const QByteArray& contents) {
    QFile file(path);
    // EXPECT is used rather than ASSERT because a fatal gtest assertion cannot appear in a
    // function that returns a value; a failed open is still reported, and the path is returned.
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(contents);
    return path;
}

QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

mode_t modeOf(const QString& path) {
    struct stat info {};
    EXPECT_EQ(::lstat(QFile::encodeName(path).constData(), &info), 0);
    // Masking with 07777 keeps the permission, setuid, setgid and sticky bits and drops the
    // file-type bits, so a folder can compare equal to 0700.
    return info.st_mode & 07777;
}

int posixCode(const OutputPublication::Failure& failure) {
    const auto* posix = std::get_if<PosixError>(&failure);
    // A Failure that is not a PosixError yields 0, which no expected errno equals.
    return posix ? posix->code : 0;
}

// The things that can take a destination name; each must block publication.
enum class Occupant { file, folder, link, danglingLink };

// scratch holds the link target for the link case; the dangling case points at a name there that
// is never created.
void occupy(const QString& path, Occupant occupant, const QString& scratch) {
    switch (occupant) {
    case Occupant::file:
        writeFile(path, "existing");
        break;
    case Occupant::folder:
        QDir().mkpath(path);
        break;
    case Occupant::link:
        QFile::link(writeFile(scratch + "/target", "target"), path);
        break;
    case Occupant::danglingLink:
        QFile::link(scratch + "/missing-target", path);
        break;
    }
}

} // namespace

TEST(OutputPublication, StagingFoldersAreHiddenPrivateAndDistinct) {
    QTemporaryDir dir;
    const auto first = OutputPublication::makeStagingDirectory(dir.path());
    const auto second = OutputPublication::makeStagingDirectory(dir.path());
    ASSERT_TRUE(first.ok() && second.ok());
    EXPECT_NE(first.value(), second.value());
    // The leading dot hides the folder, and the rest of the name is an uppercase UUID in
    // 8-4-4-4-12 groups.
    const QRegularExpression name(
        "^\\.quorvel-[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$");
    EXPECT_TRUE(name.match(QFileInfo(first.value()).fileName()).hasMatch())
        << first.value().toStdString();
    EXPECT_TRUE(QFileInfo(first.value()).isDir());
    // Only the owner may read, write or enter the folder.
    EXPECT_EQ(modeOf(first.value()), 0700u);

    const auto missing = OutputPublication::makeStagingDirectory(dir.path() + "/no/such/folder");
    ASSERT_FALSE(missing.ok());
    // A missing parent is reported with the errno of the failed create and is not made along the
    // way.
    EXPECT_EQ(missing.error().code, ENOENT);
}

TEST(OutputPublication, EveryKindOfOccupantIsAConflictAndIsLeftUntouched) {
    for (const Occupant occupant :
         {Occupant::file, Occupant::folder, Occupant::link, Occupant::danglingLink}) {
        // Labels any failure with the occupant's number, 0 to 3 in declaration order.
        SCOPED_TRACE(static_cast<int>(occupant));
        QTemporaryDir dir;
        // The quotes and space in this name appear unchanged in the message below, which names the
        // file but not its folder.
        const QString destination = dir.filePath("Trip 'one'.MP4");
        occupy(destination, occupant, dir.path());
        const QString staged = writeFile(dir.filePath("staged.mp4"), "joined bytes");

        const auto check = OutputPublication::ensureNoConflict(destination);
        ASSERT_FALSE(check.ok());
        EXPECT_EQ(check.error(),
                  OutputPublication::Failure{OutputPublication::Conflict{destination}});

        const auto published = OutputPublication::publish(staged, destination);
        ASSERT_FALSE(published.ok());
        // Publishing onto an occupied name fails with the conflict's user-facing message and
        // leaves the staged file in place.
        EXPECT_EQ(errorMessage(published.error()),
                  "Output already exists: Trip 'one'.MP4. Nothing was replaced. Retry to use an "
                  "available output name.");
        EXPECT_EQ(readFile(staged), "joined bytes");
        if (occupant == Occupant::file) {
            EXPECT_EQ(readFile(destination), "existing");
        }
        // QFileInfo::exists follows links and is false for the dangling link, so isSymLink is
        // checked as well.
        EXPECT_TRUE(QFileInfo(destination).isSymLink() || QFileInfo::exists(destination));
    }
}

TEST(OutputPublication, FreeNamesPassTheCheck) {
    QTemporaryDir dir;
    EXPECT_TRUE(OutputPublication::ensureNoConflict(dir.filePath("free.mp4")).ok());
    // A parent that does not exist cannot hold the name either.
    EXPECT_TRUE(OutputPublication::ensureNoConflict(dir.filePath("gone/free.mp4")).ok());
}

TEST(OutputPublication, PublishMovesTheStagedFileIntoPlace) {
    QTemporaryDir dir;
    const auto staging = OutputPublication::makeStagingDirectory(dir.path());
    ASSERT_TRUE(staging.ok());
    const QString staged = writeFile(staging.value() + "/out.mp4", "joined bytes");
    const QString destination = dir.filePath("out.mp4");

    ASSERT_TRUE(OutputPublication::publish(staged, destination).ok());
    EXPECT_EQ(readFile(destination), "joined bytes");
    // The staged file is gone, so publishing moved it rather than copied it.
    EXPECT_FALSE(QFileInfo::exists(staged));
}

TEST(OutputPublication, PublishReportsTheFailedCallsErrno) {
    QTemporaryDir dir;
    const auto missing =
        OutputPublication::publish(dir.filePath("never-staged.mp4"), dir.filePath("out.mp4"));
    ASSERT_FALSE(missing.ok());
    // The missing staged file gives ENOENT, and no destination file is created.
    EXPECT_EQ(posixCode(missing.error()), ENOENT);
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("out.mp4")));

    // Another file system: the caller must stage on the destination's volume.
    QTemporaryDir other(QStringLiteral("/dev/shm/quorvel-test-XXXXXX"));
    if (!other.isValid()) {
        GTEST_SKIP() << "no second file system to publish across";
    }
    const QString staged = writeFile(dir.filePath("staged.mp4"), "bytes");
    // /dev/shm is usually a separate memory-backed file system, so the move fails with EXDEV and
    // the staged bytes stay where they were.
    const auto across = OutputPublication::publish(staged, other.filePath("out.mp4"));
    ASSERT_FALSE(across.ok());
    EXPECT_EQ(posixCode(across.error()), EXDEV);
    EXPECT_EQ(readFile(staged), "bytes");
}

TEST(OutputPublication, RemoveItemTakesFoldersWholeButNeverFollowsLinks) {
    QTemporaryDir dir;
    const QString keep = dir.filePath("keep");
    QDir().mkpath(keep);
    writeFile(keep + "/precious.mp4", "source");

    const QString staging = dir.filePath(".quorvel-x");
    QDir().mkpath(staging + "/nested");
    writeFile(staging + "/nested/partial.mp4", "partial");
    // This link inside the staging folder points at a folder whose file must survive the removal.
    QFile::link(keep, staging + "/link-to-keep");
    const QString linkToKeep = dir.filePath("link");
    QFile::link(keep, linkToKeep);

    // The third call names nothing and must simply return.
    OutputPublication::removeItem(staging);
    OutputPublication::removeItem(linkToKeep);
    OutputPublication::removeItem(dir.filePath("never-existed"));

    EXPECT_FALSE(QFileInfo::exists(staging));
    // The link at linkToKeep is removed itself, while the folder it pointed to keeps its file.
    EXPECT_FALSE(QFileInfo(linkToKeep).isSymLink());
    EXPECT_EQ(readFile(keep + "/precious.mp4"), "source");
}

TEST(ExclusiveTempFile, CreatesAPrivateFreshFileAndRemovesItWhenDone) {
    QTemporaryDir dir;
    QString path;
    {
        // The arguments are name prefix, suffix, initial contents and folder.
        auto file = ExclusiveTempFile::create("quorvel-concat-", ".txt", "file 'a'\n", dir.path());
        ASSERT_TRUE(file.ok());
        path = file.value().path();
        EXPECT_TRUE(QFileInfo(path).fileName().startsWith("quorvel-concat-"));
        EXPECT_TRUE(path.endsWith(".txt"));
        EXPECT_EQ(readFile(path), "file 'a'\n");
        EXPECT_EQ(modeOf(path), 0600u);
        // After the move the new object reports the same path, and leaving the block removes the
        // file.
        ExclusiveTempFile moved = std::move(file).value();
        EXPECT_EQ(moved.path(), path);
    }
    EXPECT_FALSE(QFileInfo::exists(path));

    const auto failed =
        ExclusiveTempFile::create("quorvel-concat-", ".txt", "x", dir.filePath("gone"));
    ASSERT_FALSE(failed.ok());
    // A missing folder is reported as ENOENT instead of being created.
    EXPECT_EQ(failed.error().code, ENOENT);
}
