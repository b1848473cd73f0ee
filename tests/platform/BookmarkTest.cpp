/*
 * Tests Bookmark. Data made for a path resolves to its canonical path. It is stale when a
 * different item now sits at that path, and it does not resolve once the item is gone. Creation
 * follows links, and decoding refuses malformed JSON, wrongly typed fields and a mount root that
 * no longer matches. Full 64-bit numbers survive a round trip, and startAccessing accepts only a
 * folder that can be listed and entered.
 */
#include "Platform/Bookmark.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

QByteArray json(const QJsonObject& object) {
    return QJsonDocument(object).toJson();
}

} // namespace

TEST(Bookmark, ResolvesByPathAndIsStaleOnlyWhenTheItemChanged) {
    QTemporaryDir temp;
    // An absolute path, so the comparison with the canonical path below is meaningful.
    const QString folder = QFileInfo(temp.filePath("card")).absoluteFilePath();
    ASSERT_TRUE(QDir().mkpath(folder));
    const QByteArray data = Bookmark::createData(folder);
    ASSERT_FALSE(data.isEmpty());

    const auto fresh = Bookmark::resolve(data);
    ASSERT_TRUE(fresh.has_value());
    EXPECT_EQ(fresh->path, QFileInfo(folder).canonicalFilePath());
    EXPECT_FALSE(fresh->isStale);

    // The folder is swapped for another one under the same name (created
    // while the old one still exists, so it cannot reuse its inode).
    ASSERT_TRUE(QDir().rename(folder, temp.filePath("old")));
    ASSERT_TRUE(QDir().mkpath(folder));
    const auto swapped = Bookmark::resolve(data);
    ASSERT_TRUE(swapped.has_value());
    // The path still matches, but the item is a different one, so the bookmark is marked stale
    // instead of failing.
    EXPECT_EQ(swapped->path, fresh->path);
    EXPECT_TRUE(swapped->isStale);
    // A fresh bookmark of the resolved folder is no longer stale.
    const auto renewed = Bookmark::resolve(Bookmark::createData(swapped->path));
    ASSERT_TRUE(renewed.has_value());
    EXPECT_FALSE(renewed->isStale);

    // Gone from its path: it does not resolve.
    ASSERT_TRUE(QDir(folder).removeRecursively());
    EXPECT_FALSE(Bookmark::resolve(data).has_value());
    // Creating data for a missing path gives empty data.
    EXPECT_TRUE(Bookmark::createData(folder).isEmpty());
}

TEST(Bookmark, FollowsLinksWhenCreated) {
    QTemporaryDir temp;
    ASSERT_TRUE(QDir(temp.path()).mkpath("real"));
    ASSERT_TRUE(QFile::link(temp.filePath("real"), temp.filePath("link")));
    const auto bookmark = Bookmark::create(temp.filePath("link"));
    ASSERT_TRUE(bookmark.has_value());
    EXPECT_EQ(bookmark->path, QFileInfo(temp.filePath("real")).canonicalFilePath());
    // Decoding the bookmark's data gives back an equal bookmark.
    EXPECT_EQ(Bookmark::decode(bookmark->data()), bookmark);
}

TEST(Bookmark, UndecodableOrForeignBytesNeverResolve) {
    QTemporaryDir temp;
    const auto valid = Bookmark::create(temp.path());
    ASSERT_TRUE(valid.has_value());
    // with() copies this object and removes the key when given Undefined, otherwise replaces its
    // value, so each case differs from valid data in one field.
    QJsonObject base = QJsonDocument::fromJson(valid->data()).object();
    const auto with = [&](const QString& key, const QJsonValue& value) {
        QJsonObject changed = base;
        if (value.isUndefined()) {
            changed.remove(key);
        } else {
            changed.insert(key, value);
        }
        return json(changed);
    };
    struct Case {
        const char* name;
        QByteArray data;
    };
    const Case cases[] = {
        {"empty", QByteArray()},
        {"random bytes", QByteArray("\x00\xff\x10garbage", 10)},
        {"JSON array", "[1,2]"},
        {"Base64 text instead of bytes", valid->data().toBase64()},
        {"future version", with("version", 2)},
        {"version as text", with("version", "1")},
        {"missing path", with("path", QJsonValue::Undefined)},
        {"relative path", with("path", "tmp/x")},
        {"inode as text", with("inode", "12")},
        {"fractional device", with("device", 1.5)},
        {"missing mount root", with("mountRoot", QJsonValue::Undefined)},
        // The item is there, but the volume it lay on is not mounted there now.
        {"other mount root", with("mountRoot", "/media/nobody/GONE")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(Bookmark::resolve(c.data).has_value());
    }
    // The unchanged data still resolves, so each refusal above comes from its one change.
    EXPECT_TRUE(Bookmark::resolve(valid->data()).has_value());
}

TEST(Bookmark, DataRoundTripsLargeNumbers) {
    // Both numbers are above 2^63, beyond a signed 64-bit integer and beyond what a double holds
    // exactly, yet they must come back unchanged.
    const Bookmark bookmark{"/media/ana/CARD", 0xFFFF'FFFF'FFFF'FFF0ULL, 0x8000'0000'0000'0001ULL,
                            "/media/ana/CARD"};
    EXPECT_EQ(Bookmark::decode(bookmark.data()), bookmark);
}

TEST(Bookmark, AccessNeedsAFolderThatCanBeListedAndEntered) {
    QTemporaryDir temp;
    QFile file(temp.filePath("file"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    // A listable folder is accepted; a regular file, a missing path and an empty path are refused.
    EXPECT_TRUE(Bookmark::startAccessing(temp.path()));
    EXPECT_FALSE(Bookmark::startAccessing(temp.filePath("file")));
    EXPECT_FALSE(Bookmark::startAccessing(temp.filePath("missing")));
    EXPECT_FALSE(Bookmark::startAccessing(""));
    if (::geteuid() != 0) { // root may enter any folder
        ASSERT_TRUE(QDir(temp.path()).mkdir("locked"));
        // Write permission alone, without read or execute, so the folder can be neither listed nor
        // entered.
        QFile::setPermissions(temp.filePath("locked"), QFile::WriteOwner);
        EXPECT_FALSE(Bookmark::startAccessing(temp.filePath("locked")));
        // Restores full owner permissions so that QTemporaryDir can remove the folder.
        QFile::setPermissions(temp.filePath("locked"),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
}
