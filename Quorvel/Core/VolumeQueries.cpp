/*
 * Answers volume questions with POSIX stat and statvfs calls and a mount root from VolumeFacts.
 * Every failed call becomes an absent answer or false rather than an error.
 */
#include "Core/VolumeQueries.h"

#include "Platform/VolumeFacts.h"

#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>

#include <sys/stat.h>
#include <sys/statvfs.h>

#include <limits>

namespace VolumeQueries {

namespace {

// An empty path gives nothing without a system call; stat follows symbolic links, so a link
// reports the device of its target.
std::optional<dev_t> deviceOf(const QString& path) {
    struct stat status {};
    if (path.isEmpty() || ::stat(QFile::encodeName(path).constData(), &status) != 0) {
        return std::nullopt;
    }
    return status.st_dev;
}

} // namespace

std::optional<std::int64_t> availableCapacity(const QString& path) {
    struct statvfs info {};
    if (path.isEmpty() || ::statvfs(QFile::encodeName(path).constData(), &info) != 0) {
        return std::nullopt;
    }
    // statvfs counts f_bavail in units of f_frsize; a zero f_frsize falls back to f_bsize.
    const unsigned long long blockSize = info.f_frsize != 0 ? info.f_frsize : info.f_bsize;
    const unsigned long long blocks = info.f_bavail;
    constexpr auto limit =
        static_cast<unsigned long long>(std::numeric_limits<std::int64_t>::max());
    // The product is clamped instead of overflowing: with 4096-byte blocks, more than about
    // 2.25e15 free blocks answers the int64 maximum.
    if (blockSize != 0 && blocks > limit / blockSize) {
        return std::numeric_limits<std::int64_t>::max();
    }
    return static_cast<std::int64_t>(blocks * blockSize);
}

std::optional<QString> volumeName(const QString& path) {
    const auto root = VolumeFacts::mountRoot(path);
    if (!root) {
        return std::nullopt;
    }
    const QString label = QStorageInfo(*root).name();
    if (!label.isEmpty()) {
        return label;
    }
    // For the root "/" the file name is empty, so the root itself is the name.
    const QString last = QFileInfo(*root).fileName();
    return last.isEmpty() ? *root : last;
}

bool isSameVolume(const QString& first, const QString& second) {
    const auto firstDevice = deviceOf(first);
    const auto secondDevice = deviceOf(second);
    // The devices are compared first, and then the mount roots must also agree.
    if (!firstDevice || !secondDevice || *firstDevice != *secondDevice) {
        return false;
    }
    const auto firstRoot = VolumeFacts::mountRoot(first);
    const auto secondRoot = VolumeFacts::mountRoot(second);
    return firstRoot && secondRoot && *firstRoot == *secondRoot;
}

} // namespace VolumeQueries
