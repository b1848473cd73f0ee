#pragma once

#include <QtGlobal>

#include <QList>

#include <chrono>

#include <sys/stat.h>

// The watch folders' readiness test compares observations of a file over time;
// discovery records one observation per file generation. The value and its
// stability test live here, so that discovery need not depend on the watch
// folders.
namespace FileStabilityGate {

// Nanoseconds, so that two writes within one millisecond still tell apart.
using Instant = std::chrono::time_point<std::chrono::system_clock, std::chrono::nanoseconds>;

// One observation of a file: its size in bytes and its modification time.
// Equality only; it has no ordering and no stored form.
struct Sample {
    qint64 size = 0;
    Instant modified;

    bool operator==(const Sample&) const = default;
};

inline Instant instantOf(const struct timespec& time) {
    return Instant(std::chrono::seconds(time.tv_sec) + std::chrono::nanoseconds(time.tv_nsec));
}

// The sample of an lstat result.
inline Sample sampleOf(const struct stat& status) {
    return Sample{qint64(status.st_size), instantOf(status.st_mtim)};
}

// Whether a file has settled: at least `requiredPolls` samples (oldest first)
// and the newest that many all equal. Older samples play no part, and a
// count below 1 never settles anything.
inline bool isStable(const QList<Sample>& samples, qint64 requiredPolls) {
    if (requiredPolls < 1 || samples.size() < requiredPolls) {
        return false;
    }
    const qsizetype first = samples.size() - qsizetype(requiredPolls);
    for (qsizetype i = first + 1; i < samples.size(); ++i) {
        if (!(samples.at(i) == samples.at(first))) {
            return false;
        }
    }
    return true;
}

} // namespace FileStabilityGate
