/*
 * Implements the trust-ordered start-date resolution. Each call reads the sidecar's first dated
 * cue and the video's birth time. It turns the sidecar and file-name wall clocks into UTC instants
 * in the given calendar, and records a mismatch when both exist and differ by more than two
 * minutes. It then picks the first available signal. Wall-clock components pass through date,
 * which carries out-of-range fields over and reads a daylight-saving gap with the earlier offset.
 * rawValue and provenanceFromRawValue map provenances to stored names and back.
 */
#include "Discovery/RecordingStartResolver.h"

#include "Media/SRTParser.h"
#include "Media/SidecarFile.h"

#include <QFileInfo>

#include <cstdlib>

namespace RecordingStartResolver {
namespace {

// 2010-01-01T00:00:00Z: no camera of interest dates its files earlier; a
// reset clock usually reads 1970 or 2000.
constexpr qint64 earliestPlausibleSeconds = 1'262'304'000;
// The latest plausible date is one day past now.
constexpr qint64 latestPlausibleAheadSeconds = 86'400;
// The tolerance is two minutes; only a difference strictly greater than this counts as a mismatch.
constexpr qint64 mismatchToleranceMilliseconds = 120'000;

// Invalid dates are rejected before the range test, and both bounds are inclusive.
bool isPlausible(const QDateTime& date, const QDateTime& now) {
    return date.isValid() &&
           date >= QDateTime::fromSecsSinceEpoch(earliestPlausibleSeconds, Qt::UTC) &&
           date <= now.addSecs(latestPlausibleAheadSeconds);
}

// When the filesystem records no birth time, the result is invalid and this returns nothing.
std::optional<QDateTime> fileSystemCreationDate(const QString& path) {
    const QDateTime birth = QFileInfo(path).birthTime();
    if (!birth.isValid()) {
        return std::nullopt;
    }
    return birth.toUTC();
}

// Rounds toward negative infinity, unlike C++ division, which truncates toward zero. So -1 /
// 86,400 gives -1 and 90,000 / 86,400 gives 1.
qint64 floorDivide(qint64 value, qint64 divisor) {
    return value / divisor - ((value % divisor != 0 && value < 0) ? 1 : 0);
}

} // namespace

QString rawValue(Provenance provenance) {
    switch (provenance) {
    case Provenance::manualOverride:
        return QStringLiteral("manualOverride");
    case Provenance::srtFirstCue:
        return QStringLiteral("srtFirstCue");
    case Provenance::filename:
        return QStringLiteral("filename");
    case Provenance::embeddedCreationTime:
        return QStringLiteral("embeddedCreationTime");
    case Provenance::filesystem:
        return QStringLiteral("filesystem");
    case Provenance::unavailable:
        return QStringLiteral("unavailable");
    }
    return {};
}

// An exact, case-sensitive match against each stored name; unknown text gives nothing.
std::optional<Provenance> provenanceFromRawValue(const QString& text) {
    for (const Provenance provenance :
         {Provenance::manualOverride, Provenance::srtFirstCue, Provenance::filename,
          Provenance::embeddedCreationTime, Provenance::filesystem, Provenance::unavailable}) {
        if (rawValue(provenance) == text) {
            return provenance;
        }
    }
    return std::nullopt;
}

QString label(Provenance provenance) {
    switch (provenance) {
    case Provenance::manualOverride:
        return QStringLiteral("manual override");
    case Provenance::srtFirstCue:
        return QStringLiteral("SRT first cue");
    case Provenance::filename:
        return QStringLiteral("filename datetime");
    case Provenance::embeddedCreationTime:
        return QStringLiteral("embedded creation_time");
    case Provenance::filesystem:
        return QStringLiteral("filesystem date");
    case Provenance::unavailable:
        return QStringLiteral("no usable signal");
    }
    return {};
}

std::optional<QDateTime> date(const std::optional<DateComponents>& components,
                              const QTimeZone& calendar) {
    // All six fields from year to second must be set; nanoseconds are optional.
    if (!components || !components->year || !components->month || !components->day ||
        !components->hour || !components->minute || !components->second) {
        return std::nullopt;
    }
    // Carry out-of-range fields over into the larger ones on the wall clock,
    // then place that wall-clock time in the zone.
    // Stored timestamps can hold any number: keep the month arithmetic in range.
    const qint64 monthsAfterJanuary = qint64(*components->month) - 1;
    // The bound keeps the int cast and addMonths in range.
    if (monthsAfterJanuary < -1'000'000 || monthsAfterJanuary > 1'000'000) {
        return std::nullopt;
    }
    // Month 14 of 2023 gives monthsAfterJanuary 13, which lands on 1 February 2024.
    const QDate firstOfMonth = QDate(*components->year, 1, 1).addMonths(int(monthsAfterJanuary));
    if (!firstOfMonth.isValid()) {
        return std::nullopt;
    }
    // This sum can be negative or exceed a day. Hour 25 gives 90,000 s, which carries 1 day and
    // leaves 01:00:00. Second -1 at midnight carries -1 day and leaves 23:59:59.
    const qint64 secondsIntoDay =
        qint64(*components->hour) * 3600 + qint64(*components->minute) * 60 + *components->second;
    const qint64 carriedDays = floorDivide(secondsIntoDay, 86'400);
    // The day field carries too, so day 0 becomes the last day of the previous month.
    const QDate day = firstOfMonth.addDays(qint64(*components->day) - 1 + carriedDays);
    const QTime time =
        QTime::fromMSecsSinceStartOfDay(int((secondsIntoDay - carriedDays * 86'400) * 1000));
    QDateTime instant(day, time, calendar);
    // Checking day.isValid separates a skipped wall-clock time from an out-of-range date. The
    // offset is taken one day earlier, read as if UTC. For example, where clocks jump from +1 to
    // +2 at 02:00, 02:30 becomes 01:30 UTC.
    if (!instant.isValid() && day.isValid()) {
        // A wall-clock time skipped by a daylight-saving change: the camera's
        // clock did show it, so read it with the offset in force just before,
        // as a lenient calendar does, instead of losing the signal.
        const QDateTime asIfUtc(day, time, Qt::UTC);
        const int offsetBefore = calendar.offsetFromUtc(asIfUtc.addDays(-1));
        instant = asIfUtc.addSecs(-offsetBefore);
    }
    if (!instant.isValid()) {
        return std::nullopt;
    }
    if (components->nanosecond) {
        // Nanoseconds are truncated to whole milliseconds, so 999,999 ns adds nothing.
        instant = instant.addMSecs(*components->nanosecond / 1'000'000);
    }
    return instant.toUTC();
}

std::optional<DateComponents> firstCueWallClock(const std::optional<QString>& srtPath) {
    if (!srtPath) {
        return std::nullopt;
    }
    const auto text = SidecarFile::readText(*srtPath);
    if (!text.ok()) {
        return std::nullopt;
    }
    for (const SRTParser::Cue& cue : SRTParser::parse(text.value()).cues) {
        if (cue.wallClock) {
            return cue.wallClock;
        }
    }
    return std::nullopt;
}

// Returns a date and provenance from the first signal available in trust order, plus any
// SRT/filename mismatch.
Resolution resolve(const DJIClip& clip, const std::optional<QDateTime>& manualOverride,
                   const QTimeZone& calendar, const QDateTime& now) {
    // Every signal is read even when an earlier one wins: the mismatch needs
    // both wall clocks, and callers expect the same reads on every call.
    const auto sidecarClock = firstCueWallClock(clip.srtFilePath);
    const auto fileSystemDate = fileSystemCreationDate(clip.videoFilePath);
    const auto srtInstant = date(sidecarClock, calendar);
    const auto filenameInstant = date(clip.filenameTimestamp, calendar);

    Resolution resolution;
    // The absolute value makes the mismatch test independent of which clock is ahead.
    if (srtInstant && filenameInstant &&
        std::llabs(srtInstant->msecsTo(*filenameInstant)) > mismatchToleranceMilliseconds) {
        resolution.mismatch = Mismatch{*srtInstant, *filenameInstant};
    }
    // The manual override wins without a plausibility check. The sidecar and file-name instants
    // are not range-checked either; only the last two signals are.
    if (manualOverride) {
        resolution.date = manualOverride->toUTC();
        resolution.provenance = Provenance::manualOverride;
    } else if (srtInstant) {
        resolution.date = srtInstant;
        resolution.provenance = Provenance::srtFirstCue;
    } else if (filenameInstant) {
        resolution.date = filenameInstant;
        resolution.provenance = Provenance::filename;
    } else if (clip.creationDate && isPlausible(*clip.creationDate, now)) {
        resolution.date = clip.creationDate->toUTC();
        resolution.provenance = Provenance::embeddedCreationTime;
    } else if (fileSystemDate && isPlausible(*fileSystemDate, now)) {
        resolution.date = fileSystemDate;
        resolution.provenance = Provenance::filesystem;
    }
    // When no signal qualifies, the defaults remain: no date and an unavailable provenance.
    return resolution;
}

} // namespace RecordingStartResolver
