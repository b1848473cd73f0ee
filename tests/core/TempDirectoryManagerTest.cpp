/*
 * Checks how the temporary folder is chosen. A folder path kept in the user settings is used while
 * it exists and is writable; otherwise the system temporary folder is used. A stored path that is
 * unusable when the manager is created is removed from the settings. The helpers write or remove
 * the settings key directly, so each test sets its own starting state in the same settings store
 * the manager reads.
 */
#include "Core/TempDirectoryManager.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

const QString key = QString::fromLatin1(TempDirectoryManager::settingsKey);

// The sync makes the new value visible to a manager constructed right after this call.
void store(const std::optional<QString>& path) {
    QSettings s(QStringLiteral("Quorvel"), QStringLiteral("Quorvel"));
    if (path) {
        s.setValue(key, *path);
    } else {
        s.remove(key);
    }
    s.sync();
}

bool stored() {
    QSettings s(QStringLiteral("Quorvel"), QStringLiteral("Quorvel"));
    return s.contains(key);
}

} // namespace

TEST(TempDirectoryManager, AbsentSettingUsesTheSystemFolder) {
    store(std::nullopt);
    TempDirectoryManager manager;
    EXPECT_FALSE(manager.customTempDirectory().has_value());
    EXPECT_EQ(manager.effectiveTempDirectory(), QDir::tempPath());
    EXPECT_FALSE(stored());
}

TEST(TempDirectoryManager, UnusableSettingIsRemovedAtFirstReading) {
    QTemporaryDir temp;
    const QString file = temp.filePath("plain-file");
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    const QString readOnly = temp.filePath("read-only");
    ASSERT_TRUE(QDir().mkpath(readOnly));
    // The owner may read and enter the folder but not write to it, so for a non-root user it
    // cannot serve as a temporary location.
    QFile::setPermissions(readOnly, QFile::ReadOwner | QFile::ExeOwner);

    struct Case {
        const char* name;
        QString path;
    };
    std::vector<Case> cases = {
        {"regular file", file}, {"missing path", temp.filePath("gone")}, {"empty text", ""}};
    // Root may write anywhere, so a read-only folder is only unusable for other users.
    if (::geteuid() != 0) {
        cases.push_back({"read-only folder", readOnly});
    }
    // Each stored path must be gone from the settings once a manager has been built with it, and
    // the manager must fall back to the system folder.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        store(c.path);
        TempDirectoryManager manager;
        EXPECT_FALSE(manager.customTempDirectory().has_value());
        EXPECT_EQ(manager.effectiveTempDirectory(), QDir::tempPath());
        EXPECT_FALSE(stored());
    }
    // Restores write permission so QTemporaryDir can delete the folder when it goes out of scope.
    QFile::setPermissions(readOnly, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

TEST(TempDirectoryManager, CustomFolderIsPassedOverWhileGoneAndUsedAgainWhenBack) {
    QTemporaryDir temp;
    const QString custom = temp.filePath("scratch");
    ASSERT_TRUE(QDir().mkpath(custom));
    store(custom);

    TempDirectoryManager manager;
    ASSERT_EQ(manager.customTempDirectory(), custom);
    EXPECT_EQ(manager.effectiveTempDirectory(), custom);

    // A folder that disappears after the manager was built is only passed over. It stays the
    // custom choice and stays in the settings, unlike a path that was already unusable at first
    // reading.
    ASSERT_TRUE(QDir(custom).removeRecursively());
    EXPECT_EQ(manager.effectiveTempDirectory(), QDir::tempPath());
    EXPECT_EQ(manager.customTempDirectory(), custom);
    EXPECT_TRUE(stored());

    ASSERT_TRUE(QDir().mkpath(custom));
    EXPECT_EQ(manager.effectiveTempDirectory(), custom);
    // Removes the key so later tests start with no stored folder.
    store(std::nullopt);
}

TEST(TempDirectoryManager, SharedIsOneInstance) {
    EXPECT_EQ(&TempDirectoryManager::shared(), &TempDirectoryManager::shared());
}
