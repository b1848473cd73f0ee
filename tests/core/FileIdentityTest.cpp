/*
 * Checks FileIdentity, a device and inode pair taken with lstat, so a symbolic link gets an
 * identity of its own and not its target's. It also checks the lstat wrappers, which report
 * failure as false or -1 and leave errno set for the caller. Finally it checks the JSON form,
 * which must round-trip exactly and reject ill-typed fields.
 */
#include "Core/FileIdentity.h"

#include <QFile>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>

TEST(FileIdentity, NamesTheItemNotItsPath) {
    QTemporaryDir temp;
    const QString target = temp.filePath("clip.MP4");
    const QString link = temp.filePath("link.MP4");
    QFile file(target);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    ASSERT_TRUE(QFile::link(target, link));

    const auto original = FileIdentity::ofPath(target);
    const auto linkIdentity = FileIdentity::ofPath(link);
    ASSERT_TRUE(original && linkIdentity);
    EXPECT_NE(*original, *linkIdentity); // the link is examined itself
    EXPECT_EQ(FileIdentity::ofPath(target), original);

    // Replaced under the same path (the old file kept, so its inode is not reused).
    ASSERT_TRUE(QFile::rename(target, temp.filePath("old.MP4")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    // A new file at the same path has a different inode and so a different identity.
    EXPECT_NE(FileIdentity::ofPath(target), original);

    EXPECT_FALSE(FileIdentity::ofPath(temp.filePath("missing")).has_value());
    EXPECT_FALSE(FileIdentity::ofPath("").has_value());
    // Equality compares both fields: two identities with the same inode on different devices
    // differ.
    EXPECT_NE((FileIdentity{1, 42}), (FileIdentity{2, 42}));
}

TEST(FileIdentity, LstatHelpersReportFailures) {
    QTemporaryDir temp;
    struct stat status {};
    // A null path is reported as a failure and the call returns.
    EXPECT_FALSE(FileIdentity::lstatSucceeded(nullptr, status));
    EXPECT_EQ(FileIdentity::lstatResult(nullptr, status), -1);

    const QByteArray missing = QFile::encodeName(temp.filePath("missing"));
    errno = 0;
    EXPECT_EQ(FileIdentity::lstatResult(missing.constData(), status), -1);
    EXPECT_EQ(errno, ENOENT);

    QFile file(temp.filePath("plain"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    const QByteArray throughFile = QFile::encodeName(temp.filePath("plain/child"));
    errno = 0;
    EXPECT_EQ(FileIdentity::lstatResult(throughFile.constData(), status), -1);
    EXPECT_EQ(errno, ENOTDIR);

    const QByteArray existing = QFile::encodeName(temp.path());
    ASSERT_TRUE(FileIdentity::lstatSucceeded(existing.constData(), status));
    // fromStatus on an lstat result gives the same identity that ofPath takes from the same path.
    EXPECT_EQ(FileIdentity::fromStatus(status), FileIdentity::ofPath(temp.path()));
}

TEST(FileIdentity, JsonFormRoundTripsAndIsStrict) {
    // The extremes, all bits set and only the top bit set, must survive the JSON round trip
    // unchanged.
    for (const FileIdentity identity : {FileIdentity{2049, 417}, FileIdentity{0, 0},
                                        FileIdentity{~0ULL, 0x8000'0000'0000'0000ULL}}) {
        const QJsonObject json = identity.toJson();
        // The object holds exactly the two keys "device" and "inode", with nothing else.
        EXPECT_EQ(json.keys(), (QStringList{"device", "inode"}));
        const auto decoded = FileIdentity::fromJson(json);
        ASSERT_TRUE(decoded.ok());
        EXPECT_EQ(decoded.value(), identity);
    }
    // A missing inode, a null inode, a device written as a string and a fractional inode are all
    // refused.
    const QJsonObject bad[] = {
        {{"device", 1}},
        {{"device", 1}, {"inode", QJsonValue::Null}},
        {{"device", "1"}, {"inode", 2}},
        {{"device", 1}, {"inode", 2.5}},
    };
    for (const QJsonObject& object : bad) {
        EXPECT_FALSE(FileIdentity::fromJson(object).ok());
    }
}
