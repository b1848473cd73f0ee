/*
 * Tests the Linux mount table helpers. mountinfo text is parsed into MountEntry rows holding
 * device major and minor numbers, mount point, file system type and source. The tests also pick
 * the row a path lives under, classify network file system types, and gather facts for real paths
 * on the running machine.
 */
#include "Platform/VolumeFacts.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using VolumeFacts::MountEntry;

TEST(VolumeFacts, ParsesMountInfoAndUndoesEscapes) {
    // Each line follows the mountinfo layout: ids, major:minor, root, mount point, options, a
    // varying number of optional fields, a lone "-", then type and source. The good lines carry
    // zero, one and two optional fields. The last five lines are malformed in different ways (no
    // layout, non-numeric major, relative mount point, nothing after the separator, blank) and
    // must be dropped.
    const QByteArray text =
        "22 1 259:2 / / rw,relatime shared:1 - ext4 /dev/nvme0n1p2 rw\n"
        "98 22 8:17 / /media/ana/MY\\040CARD rw,nosuid shared:50 - exfat /dev/sdb1 rw\n"
        "99 22 0:55 / /mnt/share rw - nfs4 server:/export rw\n"
        "100 22 0:60 / /mnt/ssh rw master:3 shared:7 - fuse.sshfs ana@host:/ rw\n"
        "garbage line\n"
        "101 22 x:1 / /bad rw - ext4 /dev/x rw\n"
        "102 22 8:1 / relative rw - ext4 /dev/sda1 rw\n"
        "103 22 8:1 / /no-type rw -\n"
        "\n";
    const auto table = VolumeFacts::parseMountInfo(text);
    // Only the first four lines survive, in input order, and the \040 in the mount point comes
    // back as a space.
    const std::vector<MountEntry> expected = {
        {259, 2, "/", "ext4", "/dev/nvme0n1p2"},
        {8, 17, "/media/ana/MY CARD", "exfat", "/dev/sdb1"},
        {0, 55, "/mnt/share", "nfs4", "server:/export"},
        {0, 60, "/mnt/ssh", "fuse.sshfs", "ana@host:/"},
    };
    EXPECT_EQ(table, expected);
}

TEST(VolumeFacts, PathBelongsToTheDeepestAndLatestMount) {
    // Two rows share a mount point. The later one stands for the file system mounted on top, so
    // lookups there must return source c.
    const std::vector<MountEntry> table = {
        {1, 1, "/", "ext4", "a"},
        {2, 2, "/media/ana/CARD", "exfat", "b"},
        {3, 3, "/media/ana/CARD", "vfat", "c"}, // mounted over the first
        {4, 4, "/media/ana/CARD2", "vfat", "d"},
    };
    struct Case {
        const char* path;
        const char* mountPoint;
        const char* source;
    };
    // "/media/ana/CARDS" shares a text prefix with the card's mount point but is not inside it, so
    // a match has to end at a path separator.
    for (const Case& c : {Case{"/", "/", "a"}, Case{"/home/ana", "/", "a"},
                          Case{"/media/ana/CARD", "/media/ana/CARD", "c"},
                          Case{"/media/ana/CARD/DCIM/x.MP4", "/media/ana/CARD", "c"},
                          Case{"/media/ana/CARDS", "/", "a"},
                          Case{"/media/ana/CARD2/y", "/media/ana/CARD2", "d"}}) {
        SCOPED_TRACE(c.path);
        const auto entry = VolumeFacts::entryForPath(table, c.path);
        ASSERT_TRUE(entry.has_value());
        EXPECT_EQ(entry->mountPoint, c.mountPoint);
        EXPECT_EQ(entry->source, c.source);
    }
    // An empty table gives no entry rather than a default one.
    EXPECT_FALSE(VolumeFacts::entryForPath({}, "/x").has_value());
}

TEST(VolumeFacts, NetworkFileSystemTypes) {
    for (const char* type :
         {"nfs", "nfs4", "cifs", "smb3", "sshfs", "fuse.sshfs", "davfs", "fuse.rclone", "9p"}) {
        EXPECT_TRUE(VolumeFacts::isNetworkFileSystem(type)) << type;
    }
    // "fuse.nfsish" and "fuseblk" show that a type is not classed by its prefix or by containing
    // "nfs".
    for (const char* type : {"ext4", "btrfs", "xfs", "vfat", "exfat", "tmpfs", "overlay", "fuseblk",
                             "fuse.nfsish", ""}) {
        EXPECT_FALSE(VolumeFacts::isNetworkFileSystem(type)) << type;
    }
}

TEST(VolumeFacts, FactsOfRealItems) {
    QTemporaryDir temp;
    ASSERT_TRUE(QDir(temp.path()).mkpath("a/b"));
    const auto facts = VolumeFacts::factsFor(temp.filePath("a/b"));
    ASSERT_TRUE(facts.has_value());
    EXPECT_TRUE(facts->mountRoot.startsWith('/'));
    EXPECT_FALSE(facts->fileSystemType.isEmpty());
    // A parent folder on the same file system reports the same mount root as its child.
    EXPECT_EQ(VolumeFacts::mountRoot(temp.filePath("a")), facts->mountRoot);

    // /proc is a kernel file system that is neither network nor removable, which gives a fixed
    // answer on any Linux machine.
    const auto proc = VolumeFacts::factsFor("/proc/self");
    ASSERT_TRUE(proc.has_value());
    EXPECT_EQ(proc->mountRoot, "/proc");
    EXPECT_EQ(proc->fileSystemType, "proc");
    EXPECT_FALSE(proc->isNetwork);
    EXPECT_FALSE(proc->isRemovable);

    // A path that does not exist and the empty path give no facts. Arbitrary device numbers such
    // as 0:0 are reported as not removable.
    EXPECT_FALSE(VolumeFacts::factsFor(temp.filePath("missing")).has_value());
    EXPECT_FALSE(VolumeFacts::factsFor("").has_value());
    EXPECT_FALSE(VolumeFacts::isRemovableDevice(0, 0));
    EXPECT_FALSE(VolumeFacts::isRemovableDevice(4095, 999999));
}
