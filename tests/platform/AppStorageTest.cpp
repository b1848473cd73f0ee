/*
 * Checks that AppStorage defaults to a Quorvel folder under XDG_DATA_HOME, that an override
 * redirects file paths and is created without access for others, and that clearing the override
 * restores the default.
 */
#include "Platform/AppStorage.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

TEST(AppStorage, DefaultsToTheDataHomeAndHonoursAnOverride) {
    // The test main points XDG_DATA_HOME at a private folder.
    const QString dataHome = qEnvironmentVariable("XDG_DATA_HOME");
    EXPECT_EQ(AppStorage::directory(), QDir(dataHome).filePath("Quorvel"));

    QTemporaryDir temp;
    const QString overridden = QDir(temp.path()).filePath("state");
    AppStorage::setDirectoryOverride(overridden);
    EXPECT_EQ(AppStorage::filePath("queue.json"), overridden + "/queue.json");
    ASSERT_TRUE(AppStorage::ensureDirectory());
    EXPECT_TRUE(QFileInfo(overridden).isDir());
    // Both ReadOther and WriteOther must be clear on the created folder.
    EXPECT_EQ(QFileInfo(overridden).permissions() & (QFile::ReadOther | QFile::WriteOther), 0);
    // An empty override clears it, so later tests see the default again.
    AppStorage::setDirectoryOverride({});
    EXPECT_EQ(AppStorage::directory(), QDir(dataHome).filePath("Quorvel"));
}
