#pragma once

#include "Core/DateComponents.h"

#include <QHashFunctions>
#include <QString>

#include <optional>

// Classifies one camera file name: DJI names with a capture timestamp, older
// DJI names with an index only, and GoPro chapter names.
namespace DJIFilenameParser {

enum class Scheme { legacy, timestamped, goProChaptered };

enum class CameraFamily { dji, goPro };

enum class MediaKind { video, telemetry, proxy, other };

struct Parsed {
    // The last path component, unchanged.
    QString original;
    Scheme scheme = Scheme::legacy;
    CameraFamily family = CameraFamily::dji;
    // The DJI piece index or the GoPro chapter number.
    qint64 index = 0;
    // Timestamped DJI names only, as the digits read: no calendar, no range check.
    std::optional<DateComponents> timestamp;
    // Timestamped DJI names only, upper-cased.
    std::optional<QString> variantSuffix;
    MediaKind mediaKind = MediaKind::other;
    // The name without its last extension, case and any prefix kept.
    QString stem;
    // GoPro only: the file number every chapter of one recording shares.
    std::optional<qint64> recordingNumber;

    bool operator==(const Parsed&) const = default;
};

// A file name, or a path whose last component is one; nothing when the name
// fits no scheme. Safe to call from any thread.
std::optional<Parsed> parse(const QString& nameOrPath);

// Fourteen digits as year, month, day, hour, minute, second; a digit pair in
// another script leaves its component unset.
std::optional<DateComponents> dateComponents(const QString& timestamp);

// From a lower-case extension.
MediaKind mediaKind(const QString& extension);

QString cameraFamilyText(CameraFamily family);
// Exact text values only.
std::optional<CameraFamily> cameraFamilyFromText(const QString& text);
// The stored form's tolerant reading: only "goPro" is GoPro.
CameraFamily cameraFamilyFromStoredText(const QString& text);

inline size_t qHash(Scheme value, size_t seed = 0) noexcept {
    return ::qHash(int(value), seed);
}
inline size_t qHash(CameraFamily value, size_t seed = 0) noexcept {
    return ::qHash(int(value), seed);
}
inline size_t qHash(MediaKind value, size_t seed = 0) noexcept {
    return ::qHash(int(value), seed);
}

} // namespace DJIFilenameParser
