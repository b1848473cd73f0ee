#pragma once

#include "Core/DJIClip.h"
#include "Core/DateComponents.h"

#include <QDateTime>
#include <QString>
#include <QTimeZone>

#include <optional>

// Decides when a recording started from the best signal its first piece
// offers, and says which signal that was. In order of trust: a date the job
// imposes, the first dated cue of the telemetry sidecar, the file name's
// capture timestamp, the creation time embedded in the video, the file
// system's creation date. The last two count only within a plausible window.
//
// The "calendar" is the time zone in which the camera's wall clocks (sidecar
// cues, file-name timestamps) are read; the application passes the system
// time zone, tests pin one. Blocking file reads on every call, nothing cached.
namespace RecordingStartResolver {

enum class Provenance {
    manualOverride,
    srtFirstCue,
    filename,
    embeddedCreationTime,
    filesystem,
    unavailable,
};

// "manualOverride", "srtFirstCue", ... as stored.
QString rawValue(Provenance provenance);
std::optional<Provenance> provenanceFromRawValue(const QString& text);
// The words the console and the integrity warnings print: "SRT first cue", ...
QString label(Provenance provenance);

// The sidecar and the file name disagree by more than two minutes.
struct Mismatch {
    QDateTime srtDate;
    QDateTime filenameDate;

    bool operator==(const Mismatch&) const = default;
};

struct Resolution {
    std::optional<QDateTime> date; // absent only when unavailable
    Provenance provenance = Provenance::unavailable;
    // Reported whichever signal won; the sidecar still wins over the file name.
    std::optional<Mismatch> mismatch;

    bool operator==(const Resolution&) const = default;
};

Resolution resolve(const DJIClip& clip, const std::optional<QDateTime>& manualOverride,
                   const QTimeZone& calendar, const QDateTime& now);

// The wall clock of the first cue that has one; only that cue is used.
std::optional<DateComponents> firstCueWallClock(const std::optional<QString>& srtPath);

// The instant of wall-clock components in the calendar's time zone, or
// nothing when a field from year to second is unset. Out-of-range fields
// carry over as a lenient calendar does (month 13 is January of the next year).
std::optional<QDateTime> date(const std::optional<DateComponents>& components,
                              const QTimeZone& calendar);

} // namespace RecordingStartResolver
