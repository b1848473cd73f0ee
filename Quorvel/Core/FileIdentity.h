#pragma once

#include "Core/JsonReader.h"

#include <QJsonObject>
#include <QString>

#include <sys/stat.h>

#include <cstdint>
#include <optional>

// A file named by the device that holds it and its inode there, so that a
// file replaced or deleted under the same path can be told apart. Taken with
// lstat: a symbolic link is identified as itself, never by its target.
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;

    bool operator==(const FileIdentity&) const = default;

    // The identity of the item at the path now, or nothing when lstat fails.
    static std::optional<FileIdentity> ofPath(const QString& path);
    static FileIdentity fromStatus(const struct stat& status);

    // "device" and "inode", both integers (the unsigned bits carried in a
    // signed 64-bit integer, so every value survives the round trip).
    QJsonObject toJson() const;
    static Decoded<FileIdentity> fromJson(const QJsonObject& object);

    // lstat on a path in the file system's encoding; a null path fails.
    // True when lstat succeeded; `status` is filled then.
    static bool lstatSucceeded(const char* path, struct stat& status);
    // lstat's own result code (-1 for a null path, errno then unchanged) so
    // that the caller can read errno after a failure.
    static int lstatResult(const char* path, struct stat& status);
};
