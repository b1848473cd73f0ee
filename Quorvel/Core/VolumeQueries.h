#pragma once

#include <QString>

#include <cstdint>
#include <optional>

// Stateless questions about the volume that holds an existing file or folder.
// They block on the file system, may run on any thread, and never fail
// loudly: every failure is an absent answer or false, which callers read as
// "enough space" and "different volumes".
namespace VolumeQueries {

// Bytes an unprivileged user may still write there (statvfs f_bavail).
std::optional<std::int64_t> availableCapacity(const QString& path);
// The volume's label, else the last component of its mount root, else "/".
std::optional<QString> volumeName(const QString& path);
// The same device and the same mount root; a missing item on either side is false.
bool isSameVolume(const QString& first, const QString& second);

} // namespace VolumeQueries
