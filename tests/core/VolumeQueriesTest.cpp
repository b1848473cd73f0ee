/*
 * Checks the volume helpers on real paths. Free capacity and volume name are answered only for
 * items that exist. Two paths count as one volume only when both exist and share a device and
 * mount root. The /proc cases rely on Linux mounting /proc as a separate filesystem.
 */
#include "Core/VolumeQueries.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

TEST(VolumeQueries, AnswerForExistingItemsOnly) {
    QTemporaryDir temp;
    ASSERT_TRUE(QDir(temp.path()).mkpath("a"));
    const QString missing = temp.filePath("missing/deeper");

    const auto capacity = VolumeQueries::availableCapacity(temp.filePath("a"));
    ASSERT_TRUE(capacity.has_value());
    EXPECT_GT(*capacity, 0);
    EXPECT_FALSE(VolumeQueries::availableCapacity(missing).has_value());
    EXPECT_FALSE(VolumeQueries::availableCapacity("").has_value());

    const auto name = VolumeQueries::volumeName(temp.path());
    ASSERT_TRUE(name.has_value());
    EXPECT_FALSE(name->isEmpty());
    EXPECT_FALSE(VolumeQueries::volumeName(missing).has_value());
    // The name comes from the mount holding the path, so anything under /proc is expected to
    // report 'proc'.
    EXPECT_EQ(VolumeQueries::volumeName("/proc/self"), "proc");
}

TEST(VolumeQueries, SameVolumeNeedsTheSameDeviceAndMountRoot) {
    QTemporaryDir temp;
    ASSERT_TRUE(QDir(temp.path()).mkpath("a"));
    ASSERT_TRUE(QDir(temp.path()).mkpath("b/c"));
    EXPECT_TRUE(VolumeQueries::isSameVolume(temp.filePath("a"), temp.filePath("b/c")));
    EXPECT_FALSE(VolumeQueries::isSameVolume(temp.filePath("a"), "/proc/self"));
    EXPECT_FALSE(VolumeQueries::isSameVolume(temp.filePath("a"), temp.filePath("gone")));
    // A path that does not exist is never on the same volume, even as itself.
    EXPECT_FALSE(VolumeQueries::isSameVolume(temp.filePath("gone"), temp.filePath("gone")));
}
