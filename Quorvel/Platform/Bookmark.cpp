/*
 * Turns a path into a record of its canonical path, device, inode and mount root, stores that
 * record as compact JSON, and later checks it against what now lies at the same path. create() and
 * resolve() both go through examine(), so a record and the item it is compared with are measured
 * the same way: links followed, stat on the canonical path, and the mount root from VolumeFacts.
 * decode() accepts only records of currentVersion whose numbers are exact integers and whose paths
 * are absolute. resolve() fails when the mount root differs and reports a changed path, device or
 * inode as stale.
 */
#include "Platform/Bookmark.h"

#include "Platform/VolumeFacts.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// data() and decode() share these key names, so renaming one makes bytes written earlier no longer
// decode.
const QString versionKey = QStringLiteral("version");
const QString pathKey = QStringLiteral("path");
const QString deviceKey = QStringLiteral("device");
const QString inodeKey = QStringLiteral("inode");
const QString mountRootKey = QStringLiteral("mountRoot");

// Device and inode numbers are unsigned 64-bit; JSON integers here are signed
// 64-bit, so the bits are carried over unchanged both ways.
qint64 toStored(std::uint64_t value) {
    // For example, an inode of 2^64 − 1 is stored as -1 and read back as 2^64 − 1.
    return static_cast<qint64>(value);
}
std::uint64_t fromStored(qint64 value) {
    return static_cast<std::uint64_t>(value);
}

// toInteger() returns its default when the number is not an integer that fits in qint64, so two
// different defaults disagree in exactly that case: 3.5 yields 1 and 2 and is refused, while 7
// yields 7 both times.
std::optional<qint64> exactInteger(const QJsonValue& value) {
    if (!value.isDouble()) {
        return std::nullopt;
    }
    const qint64 a = value.toInteger(1);
    const qint64 b = value.toInteger(2);
    if (a != b) {
        return std::nullopt;
    }
    return a;
}

struct Examined {
    QString path;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    QString mountRoot;
};

// The item at the path as it is now, links followed.
std::optional<Examined> examine(const QString& path) {
    if (path.isEmpty()) {
        return std::nullopt;
    }
    // Empty when nothing exists at the path, which includes a dangling link.
    const QString canonical = QFileInfo(path).canonicalFilePath();
    if (canonical.isEmpty()) {
        return std::nullopt;
    }
    struct stat status {};
    if (::stat(QFile::encodeName(canonical).constData(), &status) != 0) {
        return std::nullopt;
    }
    const auto root = VolumeFacts::mountRoot(canonical);
    if (!root) {
        return std::nullopt;
    }
    return Examined{canonical, std::uint64_t(status.st_dev), std::uint64_t(status.st_ino), *root};
}

} // namespace

std::optional<Bookmark> Bookmark::create(const QString& path) {
    const auto item = examine(path);
    if (!item) {
        return std::nullopt;
    }
    return Bookmark{item->path, item->device, item->inode, item->mountRoot};
}

QByteArray Bookmark::createData(const QString& path) {
    const auto bookmark = create(path);
    return bookmark ? bookmark->data() : QByteArray();
}

QByteArray Bookmark::data() const {
    QJsonObject object;
    object.insert(versionKey, qint64(currentVersion));
    object.insert(pathKey, path);
    object.insert(deviceKey, toStored(device));
    object.insert(inodeKey, toStored(inode));
    object.insert(mountRootKey, mountRoot);
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

std::optional<Bookmark> Bookmark::decode(const QByteArray& data) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(data, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        return std::nullopt;
    }
    const QJsonObject object = document.object();
    const auto version = exactInteger(object.value(versionKey));
    const auto device = exactInteger(object.value(deviceKey));
    const auto inode = exactInteger(object.value(inodeKey));
    const QJsonValue path = object.value(pathKey);
    const QJsonValue mountRoot = object.value(mountRootKey);
    // A missing key reads as undefined, so it fails the same checks as a value of the wrong type.
    if (!version || *version != currentVersion || !device || !inode || !path.isString() ||
        !mountRoot.isString()) {
        return std::nullopt;
    }
    Bookmark bookmark{path.toString(), fromStored(*device), fromStored(*inode),
                      mountRoot.toString()};
    if (!bookmark.path.startsWith(QLatin1Char('/')) ||
        !bookmark.mountRoot.startsWith(QLatin1Char('/'))) {
        return std::nullopt;
    }
    return bookmark;
}

std::optional<Bookmark::Resolution> Bookmark::resolve(const QByteArray& data) {
    const auto bookmark = decode(data);
    if (!bookmark) {
        return std::nullopt;
    }
    const auto item = examine(bookmark->path);
    // The path now lying on another mount means the remembered volume is not
    // mounted there any more; what is found is not the remembered item.
    if (!item || item->mountRoot != bookmark->mountRoot) {
        return std::nullopt;
    }
    // A different path means the canonical form changed, for instance because a link along the way
    // now points elsewhere. A new inode means the item was re-created.
    const bool stale = item->path != bookmark->path || item->device != bookmark->device ||
                       item->inode != bookmark->inode;
    return Resolution{item->path, stale};
}

bool Bookmark::startAccessing(const QString& folderPath) {
    if (folderPath.isEmpty() || !QFileInfo(folderPath).isDir()) {
        return false;
    }
    return ::access(QFile::encodeName(folderPath).constData(), R_OK | X_OK) == 0;
}
