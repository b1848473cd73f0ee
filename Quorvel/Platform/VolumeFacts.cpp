/*
 * Answers which mount holds a path and what kind of volume it is. mountFor canonicalises the path,
 * reads /proc/self/mountinfo afresh on each call, parses it with parseMountInfo and picks the
 * deepest matching mount point with entryForPath; mountRoot and factsFor build on it. factsFor
 * classifies the type by name and, for non-network mounts, follows the device numbers into /sys to
 * read the whole disk's removable flag. Nothing is kept between calls.
 */
#include "Platform/VolumeFacts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace VolumeFacts {

namespace {

// mountinfo writes space, tab, newline and backslash as "\ooo".
QString unescape(const QByteArray& field) {
    QByteArray out;
    out.reserve(field.size());
    for (qsizetype i = 0; i < field.size(); ++i) {
        const char c = field.at(i);
        // An escape needs a backslash and three more bytes, so a backslash among the last three
        // bytes is copied as it stands. Example: "a\040b" becomes "a b".
        if (c == '\\' && i + 3 < field.size()) {
            const QByteArray digits = field.mid(i + 1, 3);
            const bool octal = std::all_of(digits.begin(), digits.end(),
                                           [](char d) { return d >= '0' && d <= '7'; });
            // Non-octal digits get 256, which fails the range test so the backslash is copied
            // literally; three octal digits above 377, such as "\777", are copied literally too.
            const int value = octal ? digits.toInt(nullptr, 8) : 256;
            if (value < 256) {
                out.append(char(value));
                i += 3;
                continue;
            }
        }
        out.append(c);
    }
    // The unescaped bytes are decoded with the local file-name encoding.
    return QFile::decodeName(out);
}

QByteArray readSmallFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return file.readAll();
}

bool isAtOrBelow(const QString& path, const QString& mountPoint) {
    // The root mount holds every absolute path. Any other mount holds its own point and paths that
    // continue with a slash after it, so /mnt/a does not claim /mnt/ab; the index is in range
    // because a longer path that starts with the mount point has a character there.
    if (mountPoint == QLatin1String("/")) {
        return path.startsWith(QLatin1Char('/'));
    }
    return path == mountPoint ||
           (path.startsWith(mountPoint) && path.at(mountPoint.size()) == QLatin1Char('/'));
}

} // namespace

std::vector<MountEntry> parseMountInfo(const QByteArray& text) {
    std::vector<MountEntry> entries;
    // A trailing empty line, like any short or malformed line, fails the field checks and is
    // skipped.
    for (const QByteArray& line : text.split('\n')) {
        // id parent major:minor root mount-point options [optional...] - type source super
        const QList<QByteArray> fields = line.split(' ');
        const qsizetype separator = fields.indexOf(QByteArray("-"));
        // The "-" must come after the six fixed fields (optional fields push it further) and be
        // followed by both the type and the source.
        if (fields.size() < 7 || separator < 6 || separator + 2 >= fields.size()) {
            continue;
        }
        const QList<QByteArray> numbers = fields.at(2).split(':');
        bool majorOk = false;
        bool minorOk = false;
        MountEntry entry;
        // Device numbers must be exactly "major:minor" in decimal; anything else leaves an ok flag
        // false and drops the line, as does a mount point without a leading slash.
        if (numbers.size() == 2) {
            entry.major = numbers.at(0).toUInt(&majorOk);
            entry.minor = numbers.at(1).toUInt(&minorOk);
        }
        entry.mountPoint = unescape(fields.at(4));
        if (!majorOk || !minorOk || !entry.mountPoint.startsWith(QLatin1Char('/'))) {
            continue;
        }
        entry.fileSystemType = unescape(fields.at(separator + 1));
        entry.source = unescape(fields.at(separator + 2));
        entries.push_back(std::move(entry));
    }
    return entries;
}

std::optional<MountEntry> entryForPath(const std::vector<MountEntry>& table, const QString& path) {
    std::optional<MountEntry> best;
    for (const MountEntry& entry : table) {
        if (!isAtOrBelow(path, entry.mountPoint)) {
            continue;
        }
        // The test ">=" lets a later entry with the same mount point replace an earlier one, so
        // the latest of stacked mounts wins. For /home/u/x with "/" and "/home" in the table,
        // "/home" is chosen because it is longer.
        if (!best || entry.mountPoint.size() >= best->mountPoint.size()) {
            best = entry;
        }
    }
    return best;
}

std::optional<MountEntry> mountFor(const QString& path) {
    // An empty canonical path means the item does not exist. An unreadable mountinfo gives empty
    // text and no entries, so it also yields nothing.
    const QString canonical = QFileInfo(path).canonicalFilePath();
    if (canonical.isEmpty()) {
        return std::nullopt;
    }
    return entryForPath(parseMountInfo(readSmallFile(QStringLiteral("/proc/self/mountinfo"))),
                        canonical);
}

std::optional<QString> mountRoot(const QString& path) {
    const auto entry = mountFor(path);
    if (!entry) {
        return std::nullopt;
    }
    return entry->mountPoint;
}

bool isNetworkFileSystem(const QString& fileSystemType) {
    static const QStringList network = {
        QStringLiteral("nfs"),    QStringLiteral("nfs4"),      QStringLiteral("cifs"),
        QStringLiteral("smb3"),   QStringLiteral("smbfs"),     QStringLiteral("sshfs"),
        QStringLiteral("davfs"),  QStringLiteral("ncpfs"),     QStringLiteral("afs"),
        QStringLiteral("ceph"),   QStringLiteral("glusterfs"), QStringLiteral("9p"),
        QStringLiteral("lustre"), QStringLiteral("gpfs"),      QStringLiteral("rclone"),
        QStringLiteral("s3fs"),   QStringLiteral("webdav"),
    };
    // Matching ignores case. Example: "fuse.sshfs" becomes "sshfs", which is listed, while
    // "fuseblk" keeps its name and is not.
    QString type = fileSystemType.toLower();
    // FUSE file systems show as "fuse.<name>" (or "fuseblk" for local disks).
    if (type.startsWith(QLatin1String("fuse."))) {
        type = type.mid(5);
    }
    return network.contains(type);
}

bool isRemovableDevice(unsigned major, unsigned minor) {
    const QString link = QStringLiteral("/sys/dev/block/%1:%2").arg(major).arg(minor);
    // Resolving the link leads to the device's folder in /sys; the result is empty when no such
    // block device exists.
    QString device = QFileInfo(link).canonicalFilePath();
    if (device.isEmpty()) {
        return false;
    }
    // A partition's flag lives on its whole disk, the folder above it.
    if (QFileInfo::exists(device + QStringLiteral("/partition"))) {
        // Example: a folder ending in "sda/sda1" becomes the one ending in "sda".
        device = QFileInfo(device).path();
    }
    return readSmallFile(device + QStringLiteral("/removable")).trimmed() == "1";
}

std::optional<Facts> factsFor(const QString& path) {
    const auto entry = mountFor(path);
    if (!entry) {
        return std::nullopt;
    }
    Facts facts;
    facts.mountRoot = entry->mountPoint;
    facts.fileSystemType = entry->fileSystemType;
    facts.isNetwork = isNetworkFileSystem(entry->fileSystemType);
    // Network mounts skip the /sys lookup and are never reported as removable.
    facts.isRemovable = !facts.isNetwork && isRemovableDevice(entry->major, entry->minor);
    return facts;
}

} // namespace VolumeFacts
