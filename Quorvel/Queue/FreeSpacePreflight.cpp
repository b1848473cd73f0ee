/*
 * Checks and describes free space before a job runs. need takes the source size plus ten percent.
 * check compares that need with the free space the Volumes object reports, doubling it when temp
 * and output share a volume, and returns a message for the first shortfall or nothing. summary
 * describes both volumes and the need in one line. An unknown free space never blocks a job.
 */
#include "Queue/FreeSpacePreflight.h"

#include "Queue/ByteCountText.h"

#include <limits>

namespace FreeSpacePreflight {

namespace {

constexpr qint64 kMax = std::numeric_limits<qint64>::max();

// Zero, negative and NaN give 0, since NaN fails the ">" test; values at 9.2e18 or above saturate
// to the 64-bit maximum.
qint64 saturatingDouble(double value) {
    if (!(value > 0.0)) {
        return 0;
    }
    return value >= 9.2e18 ? kMax : qint64(value);
}

// Doubles the value, capping it at the maximum instead of overflowing.
qint64 twice(qint64 value) {
    return value > kMax / 2 ? kMax : value * 2;
}

} // namespace

// Example: 1,000,000,000 source bytes need 1,100,000,000.
qint64 need(qint64 sourceBytes) {
    return saturatingDouble(double(sourceBytes) * 1.1);
}

std::optional<QString> check(qint64 sourceBytes, const QString& tempDirectory,
                             const QString& outputDirectory, const Volumes& volumes) {
    const qint64 needed = need(sourceBytes);
    if (volumes.isSameVolume(tempDirectory, outputDirectory)) {
        // The temp copy and the output both land on this volume, so 1 GB of sources needs 2.2 GB
        // free.
        const qint64 sameVolumeNeed = twice(needed);
        const std::optional<qint64> free = volumes.availableCapacity(tempDirectory);
        // An unknown free space passes the check.
        if (!free || *free >= sameVolumeNeed) {
            return std::nullopt;
        }
        return QStringLiteral("Not enough space on ") +
               volumes.volumeName(tempDirectory).value_or(QStringLiteral("the selected volume")) +
               QStringLiteral(": ") + byteCountText(*free) + QStringLiteral(" free, ~") +
               byteCountText(sameVolumeNeed) +
               QStringLiteral(" required (temp + output on same volume). Choose a different temp "
                              "folder in File → Temp Folder… to split the load.");
    }
    const std::optional<qint64> tempFree = volumes.availableCapacity(tempDirectory);
    // Temp is checked before output, so when both volumes are short only the temp shortfall is
    // reported.
    if (tempFree && *tempFree < needed) {
        return QStringLiteral("Not enough space on ") +
               volumes.volumeName(tempDirectory).value_or(QStringLiteral("temp volume")) +
               QStringLiteral(" (temp): ") + byteCountText(*tempFree) + QStringLiteral(" free, ~") +
               byteCountText(needed) +
               QStringLiteral(" required. Choose a different temp folder in File → Temp Folder…");
    }
    const std::optional<qint64> outputFree = volumes.availableCapacity(outputDirectory);
    // As with temp, a missing reading for the output volume passes.
    if (!outputFree || *outputFree >= needed) {
        return std::nullopt;
    }
    return QStringLiteral("Not enough space on ") +
           volumes.volumeName(outputDirectory).value_or(QStringLiteral("output volume")) +
           QStringLiteral(" (output): ") + byteCountText(*outputFree) + QStringLiteral(" free, ~") +
           byteCountText(needed) + QStringLiteral(" required.");
}

QString summary(qint64 sourceBytes, const QString& tempDirectory, const QString& outputDirectory,
                const Volumes& volumes) {
    const qint64 needed = need(sourceBytes);
    // Free space that the Volumes object cannot report reads "unknown".
    const auto freeText = [&](const QString& path) {
        const std::optional<qint64> free = volumes.availableCapacity(path);
        return free ? byteCountText(*free) : QStringLiteral("unknown");
    };
    const QString temp = QStringLiteral("Temp: ") +
                         volumes.volumeName(tempDirectory).value_or(QStringLiteral("temp volume")) +
                         QStringLiteral(" (") + freeText(tempDirectory) + QStringLiteral(" free)");
    // For a shared volume the free space appears once, followed by the need as need() computes it.
    if (volumes.isSameVolume(tempDirectory, outputDirectory)) {
        return temp + QStringLiteral(", Output: same volume; need ~") + byteCountText(needed);
    }
    return temp + QStringLiteral(", Output: ") +
           volumes.volumeName(outputDirectory).value_or(QStringLiteral("output volume")) +
           QStringLiteral(" (") + freeText(outputDirectory) + QStringLiteral(" free); need ~") +
           byteCountText(needed);
}

} // namespace FreeSpacePreflight
