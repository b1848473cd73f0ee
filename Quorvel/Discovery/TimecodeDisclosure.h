#pragma once

#include "Core/ConversionJob.h"
#include "Core/DJIClip.h"
#include "Core/TimecodeFormatter.h"
#include "Discovery/RecordingStartResolver.h"

#include <QCoroTask>
#include <QString>
#include <QTimeZone>

#include <optional>

// What a queued job's timecode panel shows: the timecode the source carries,
// the one stamping will write and where that one's date comes from, the frame
// rate it counts in, and whether the recording is slow motion. Built off the
// main thread; every unreadable input only leaves its field absent.
struct TimecodeDisclosure {
    // As the first piece's timecode track holds it; absent when unreadable.
    std::optional<QString> sourceTimecode;
    // The typed timecode, else the time of day of the resolved start date
    // when stamping is on.
    std::optional<QString> appliedTimecode;
    RecordingStartResolver::Provenance origin = RecordingStartResolver::Provenance::unavailable;
    double frameRate = 30.0;
    bool timecodeEnabled = false;
    bool isSlowMotion = false;

    // The time zone is the calendar that reads wall clocks and prints the
    // time of day; callers pass the user's current one.
    static QCoro::Task<TimecodeDisclosure> make(ConversionJob job, QTimeZone calendar);

    // 30 for a whole rate, else two decimals (29.97).
    QString frameRateLabel() const;

    // True when the sidecar's cue times run at least 1.5 times faster than
    // the wall clock printed in its cues. Reads the clip's sidecar.
    static bool detectSlowMotion(const DJIClip& clip, const QTimeZone& calendar);

    // The four numbers of a timecode text with the rate handed back; lives
    // with the formatter, which reads timecode text for every caller.
    static std::optional<TimecodeFormatter::Components> timecodeComponents(const QString& text,
                                                                           double frameRate) {
        return TimecodeFormatter::timecodeComponents(text, frameRate);
    }

    bool operator==(const TimecodeDisclosure&) const = default;
};
