#pragma once

#include <QString>

#include <functional>
#include <optional>

// Whether the volumes a join writes to can take a job of the given source
// size. The join stages the whole output once, in the output folder or in
// the temporary folder; staged in the temporary folder it is then copied,
// so a shared volume briefly holds two copies.
namespace FreeSpacePreflight {

// What the free-space preflight needs to know about the volumes behind two
// folders. The queue uses the system's volume queries; tests hand in their
// own answers.
struct Volumes {
    // Free bytes of the volume holding the path; none when unreadable.
    std::function<std::optional<qint64>(const QString& path)> availableCapacity;
    // The volume's name; none when unreadable.
    std::function<std::optional<QString>(const QString& path)> volumeName;
    // True only when both volumes can be identified and are the same one.
    std::function<bool(const QString& a, const QString& b)> isSameVolume;
};

// Source bytes plus 10 % for container overhead, saturating.
qint64 need(qint64 sourceBytes);
// None when the job may proceed, else the message the job fails with.
std::optional<QString> check(qint64 sourceBytes, const QString& tempDirectory,
                             const QString& outputDirectory, const Volumes& volumes);
// One line naming both volumes, their free space and the need.
QString summary(qint64 sourceBytes, const QString& tempDirectory, const QString& outputDirectory,
                const Volumes& volumes);

} // namespace FreeSpacePreflight
