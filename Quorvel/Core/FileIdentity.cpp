/*
 * Takes a device-and-inode identity from lstat and stores it as two JSON integers; ofPath goes
 * through lstatSucceeded and lstatResult, which turn a null path into a failure instead of calling
 * lstat.
 */
#include "Core/FileIdentity.h"

#include <QFile>

std::optional<FileIdentity> FileIdentity::ofPath(const QString& path) {
    // An empty path is refused before encoding and gives nothing, as a failed lstat would.
    if (path.isEmpty()) {
        return std::nullopt;
    }
    struct stat status {};
    if (!lstatSucceeded(QFile::encodeName(path).constData(), status)) {
        return std::nullopt;
    }
    return fromStatus(status);
}

FileIdentity FileIdentity::fromStatus(const struct stat& status) {
    // dev_t and ino_t are unsigned on Linux: no widening question arises.
    return FileIdentity{std::uint64_t(status.st_dev), std::uint64_t(status.st_ino)};
}

QJsonObject FileIdentity::toJson() const {
    QJsonObject object;
    // Values above the signed range are stored negative: 2^63 becomes -2^63, and the cast back in
    // fromJson restores 2^63.
    object.insert(QStringLiteral("device"), static_cast<qint64>(device));
    object.insert(QStringLiteral("inode"), static_cast<qint64>(inode));
    return object;
}

Decoded<FileIdentity> FileIdentity::fromJson(const QJsonObject& object) {
    JsonReader reader(object);
    FileIdentity identity;
    // Both keys are required integers, so a missing or non-integer one fails the record.
    identity.device = static_cast<std::uint64_t>(reader.int64(QStringLiteral("device")));
    identity.inode = static_cast<std::uint64_t>(reader.int64(QStringLiteral("inode")));
    if (!reader.ok()) {
        return reader.error();
    }
    return identity;
}

bool FileIdentity::lstatSucceeded(const char* path, struct stat& status) {
    return lstatResult(path, status) == 0;
}

int FileIdentity::lstatResult(const char* path, struct stat& status) {
    if (path == nullptr) {
        return -1;
    }
    return ::lstat(path, &status);
}
