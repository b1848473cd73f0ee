#pragma once

#include <QByteArray>
#include <QString>

#include <optional>
#include <vector>

// What the kernel says about the mounted volume that holds a path: its mount
// root and file-system type from /proc/self/mountinfo, and whether its disk
// is removable from /sys. Blocking file reads; callable from any thread.
namespace VolumeFacts {

// One line of a mountinfo table, with the kernel's octal escapes undone.
struct MountEntry {
    unsigned major = 0;
    unsigned minor = 0;
    QString mountPoint;
    QString fileSystemType; // e.g. "ext4", "nfs4", "fuse.sshfs"
    QString source;         // e.g. "/dev/sdb1", "server:/export"

    bool operator==(const MountEntry&) const = default;
};

struct Facts {
    QString mountRoot;
    QString fileSystemType;
    bool isNetwork = false;
    bool isRemovable = false;

    bool operator==(const Facts&) const = default;
};

// Parses mountinfo text; malformed lines are skipped.
std::vector<MountEntry> parseMountInfo(const QByteArray& text);
// The entry that holds an absolute, symlink-free path: the deepest mount
// point above it, the latest of equal ones (a later mount covers an earlier).
std::optional<MountEntry> entryForPath(const std::vector<MountEntry>& table, const QString& path);
// The mount that holds an existing item (symbolic links resolved), read from
// /proc/self/mountinfo now; nothing when the item or the table is missing.
std::optional<MountEntry> mountFor(const QString& path);
// The mount root of an existing item, or nothing.
std::optional<QString> mountRoot(const QString& path);

bool isNetworkFileSystem(const QString& fileSystemType);
// Reads /sys/dev/block/<major>:<minor> up to the whole disk's "removable" flag;
// false for anything that is not a block device.
bool isRemovableDevice(unsigned major, unsigned minor);

// All of the above for an existing item, or nothing.
std::optional<Facts> factsFor(const QString& path);

} // namespace VolumeFacts
