/*
 * Checks readDataFile, which returns either a file's bytes or a DataFileError holding a kind and a
 * message. A path with nothing at it reports missing. A file over the size limit, and a symbolic
 * link, both report unreadable.
 */
#include "Core/DataFile.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {
// An ASSERT in a void helper only returns from the helper, and the caller goes on running.
void writeBytes(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}
} // namespace

TEST(DataFile, ReadsARegularFileUpToTheLimitAndNoFurther) {
    QTemporaryDir dir;
    const QString path = dir.filePath("state.json");
    EXPECT_EQ(readDataFile(path).error().kind, DataFileError::Kind::missing);

    writeBytes(path, "0123456789");
    // The limit is inclusive: ten bytes pass with a limit of 10 and are refused with a limit of 9.
    EXPECT_EQ(readDataFile(path, 10).value(), "0123456789");
    const auto over = readDataFile(path, 9);
    ASSERT_FALSE(over.ok());
    EXPECT_EQ(over.error(), (DataFileError{DataFileError::Kind::unreadable,
                                           "Could not read \"state.json\": it is larger than 9 "
                                           "bytes"}));

    // The default limit is 256 MiB: one byte more is refused, without reading it.
    ASSERT_EQ(::truncate(QFile::encodeName(path).constData(), maxDataFileBytes + 1), 0);
    // truncate grows the file sparsely to maxDataFileBytes + 1 bytes, so the refusal has to come
    // from the size alone. The message shows the default limit, 268435456, which is 256 × 1024 ×
    // 1024.
    EXPECT_EQ(readDataFile(path).error().message(),
              "Could not read \"state.json\": it is larger than 268435456 bytes");
}

TEST(DataFile, ADanglingLinkIsALinkNotAMissingFile) {
    QTemporaryDir dir;
    const QString path = dir.filePath("state.json");
    ASSERT_EQ(::symlink(QFile::encodeName(dir.filePath("gone")).constData(),
                        QFile::encodeName(path).constData()),
              0);
    const auto read = readDataFile(path);
    ASSERT_FALSE(read.ok());
    // The link entry exists even though its target does not, so the kind is unreadable and not
    // missing.
    EXPECT_EQ(read.error().kind, DataFileError::Kind::unreadable);
    EXPECT_EQ(read.error().message(),
              "Could not read \"state.json\": it is a symbolic link, which is never followed");
}
