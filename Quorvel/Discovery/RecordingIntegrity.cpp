/*
 * Turns the resolver's verdict on a recording's first piece into warning chips with labels and
 * help texts, adding the group's chapter completeness and a slow-motion check. evaluate moves the
 * blocking sidecar and attribute reads onto the blocking pool and hands off to evaluateNow, which
 * takes the current time as a parameter. Flags are appended in a fixed order: the date flag (no
 * signal, or an unusable embedded date), then the SRT/filename mismatch, then the chapter flag,
 * then slow motion. Kind carries a payload only for the mismatch delta and the fallback
 * provenance.
 */
#include "Discovery/RecordingIntegrity.h"

#include "Discovery/TimecodeDisclosure.h"
#include "Media/BlockingWorkPool.h"

#include <QCoroFuture>
#include <QtConcurrent>

#include <cmath>

namespace {

using Provenance = RecordingStartResolver::Provenance;
using Kind = RecordingIntegrity::Flag::Kind;

// 2010-01-01T00:00:00Z: no camera that splits recordings dates earlier.
constexpr qint64 earliestPlausibleSecond = 1'262'304'000;

// Both bounds are inclusive: from the cutoff up to one day (86,400 s) after now.
bool plausible(const QDateTime& date, const QDateTime& now) {
    return date.toSecsSinceEpoch() >= earliestPlausibleSecond && date <= now.addSecs(86'400);
}

} // namespace

Kind Kind::srtFilenameMismatch(double deltaSeconds) {
    Kind kind;
    kind.type = Type::srtFilenameMismatch;
    kind.deltaSeconds = deltaSeconds;
    return kind;
}

Kind Kind::embeddedDateUnusable(Provenance used) {
    Kind kind;
    kind.type = Type::embeddedDateUnusable;
    kind.provenance = used;
    return kind;
}

Kind Kind::of(Type type) {
    Kind kind;
    kind.type = type;
    return kind;
}

// Only the payload the case carries is compared. Two mismatch kinds with deltas 130 and 200
// differ, while two chapterGap kinds are always equal.
bool Kind::operator==(const Kind& other) const {
    if (type != other.type) {
        return false;
    }
    switch (type) {
    case Type::srtFilenameMismatch:
        return deltaSeconds == other.deltaSeconds;
    case Type::embeddedDateUnusable:
        return provenance == other.provenance;
    default:
        return true;
    }
}

// For a mismatch of 150 s this reads "SRT/filename differ by 2 min".
QString Kind::shortLabel() const {
    switch (type) {
    case Type::srtFilenameMismatch:
        return QStringLiteral("SRT/filename differ by ") +
               RecordingIntegrity::compactDuration(deltaSeconds);
    case Type::embeddedDateUnusable:
        return QStringLiteral("bad embedded date");
    case Type::noSignalAtAll:
        return QStringLiteral("no recording date");
    case Type::slowMotionDualTimebase:
        return QStringLiteral("slow-mo");
    case Type::missingFirstChapter:
        return QStringLiteral("missing chapter 01");
    case Type::chapterGap:
        return QStringLiteral("missing a chapter");
    }
    // Reached only for a value outside the listed enumerators.
    return QString();
}

QString Kind::explanation() const {
    switch (type) {
    case Type::srtFilenameMismatch:
        return QStringLiteral("The .SRT telemetry and the filename timestamp disagree by more "
                              "than two minutes; the SRT value is used. Verify the camera clock.");
    case Type::embeddedDateUnusable:
        return QStringLiteral(
                   "The file's embedded creation time is implausible; Quorvel uses the ") +
               RecordingStartResolver::label(provenance) +
               QStringLiteral(" instead. Re-export to stamp a correct timecode.");
    case Type::noSignalAtAll:
        return QStringLiteral("No .SRT, filename, or valid embedded date — Quorvel can't stamp a "
                              "real timecode. Re-export with a manual date to fix.");
    case Type::slowMotionDualTimebase:
        return QStringLiteral("Slow-motion: playback runs longer than real time. The timecode "
                              "starts at the real recording instant and advances at the playback "
                              "rate.");
    case Type::missingFirstChapter:
        return QStringLiteral(
            "This recording's chapter 01 isn't in this folder — a GoPro recording never starts "
            "above chapter 01 on camera, so it was likely moved or left out of the copy. Joining "
            "still produces a valid file, just not the whole recording.");
    case Type::chapterGap:
        return QStringLiteral(
            "Not every chapter of this recording could be joined into one file — a chapter is "
            "missing or broke continuity partway through. Joining still produces a valid file, "
            "just not the whole recording.");
    }
    return QString();
}

// Amounts below a minute print seconds, amounts below an hour print whole minutes, and larger
// amounts print hours with any leftover minutes. The 9e18 bound keeps llround within qint64.
QString RecordingIntegrity::compactDuration(double seconds) {
    // Only finite, non-negative inputs reach here; anything else reads as 0.
    const qint64 n =
        std::isfinite(seconds) && std::abs(seconds) < 9.0e18 ? qint64(std::llround(seconds)) : 0;
    // Minutes and hours truncate rather than round. 119 s reads "1 min", 3,659 s reads "1 h"
    // because its leftover minutes are 0, and 5,400 s reads "1 h 30 min".
    if (n <= 59) {
        return QStringLiteral("%1 s").arg(n);
    }
    if (n <= 3599) {
        return QStringLiteral("%1 min").arg(n / 60);
    }
    const qint64 h = n / 3600;
    const qint64 m = (n / 60) % 60;
    if (m == 0) {
        return QStringLiteral("%1 h").arg(h);
    }
    return QStringLiteral("%1 h %2 min").arg(h).arg(m);
}

// Stops at the first flag that is not slow motion. An empty list has no warnings.
bool RecordingIntegrity::hasWarnings() const {
    for (const Flag& flag : flags) {
        if (flag.kind.type != Kind::Type::slowMotionDualTimebase) {
            return true;
        }
    }
    return false;
}

// An empty group yields the default result: no flags, no date, an unavailable provenance and
// usedNonEmbeddedSignal false.
RecordingIntegrity RecordingIntegrity::evaluateNow(const RecordGroup& group,
                                                   const ConversionSettings& settings,
                                                   const QTimeZone& calendar,
                                                   const QDateTime& now) {
    RecordingIntegrity result;
    if (group.clips.isEmpty()) {
        return result;
    }
    const DJIClip& first = group.clips.first();
    const RecordingStartResolver::Resolution resolution =
        RecordingStartResolver::resolve(first, settings.dateOverride, calendar, now);
    // The embedded date is judged on its own because resolve may have chosen a higher signal. A
    // bad embedded date is therefore flagged even when it was never needed.
    const bool embeddedPlausible = first.creationDate && plausible(*first.creationDate, now);
    const bool slowMotion = TimecodeDisclosure::detectSlowMotion(first, calendar);

    result.resolvedDate = resolution.date;
    result.provenance = resolution.provenance;
    // True for every winning signal other than the embedded creation time, including a manual
    // override and the filesystem date.
    result.usedNonEmbeddedSignal =
        resolution.date.has_value() && resolution.provenance != Provenance::embeddedCreationTime;

    // The two date flags exclude each other: with no signal at all, a bad embedded date gets no
    // separate chip. The unusable-date flag records the provenance that stood in, such as
    // filename.
    if (resolution.provenance == Provenance::unavailable) {
        result.flags.append({Kind::of(Kind::Type::noSignalAtAll)});
    } else if (first.creationDate && !embeddedPlausible) {
        result.flags.append({Kind::embeddedDateUnusable(resolution.provenance)});
    }
    // No mismatch is reported under a manual override, since neither wall clock is used then. For
    // example, filename 12:00:00 and SRT 12:03:30 give a delta of 210 s, shown as "3 min".
    if (resolution.provenance != Provenance::manualOverride && resolution.mismatch) {
        const double delta = std::abs(
            double(resolution.mismatch->filenameDate.msecsTo(resolution.mismatch->srtDate)) /
            1000.0);
        result.flags.append({Kind::srtFilenameMismatch(delta)});
    }
    switch (group.completeness) {
    case RecordGroup::Completeness::missingFirstChapter:
        result.flags.append({Kind::of(Kind::Type::missingFirstChapter)});
        break;
    case RecordGroup::Completeness::chapterGap:
        result.flags.append({Kind::of(Kind::Type::chapterGap)});
        break;
    case RecordGroup::Completeness::complete:
        break;
    }
    if (slowMotion) {
        result.flags.append({Kind::of(Kind::Type::slowMotionDualTimebase)});
    }
    return result;
}

// Parameters are taken by value so the coroutine and the worker lambda own copies across the
// suspension. The current time is read on the worker thread when the work runs.
QCoro::Task<RecordingIntegrity>
RecordingIntegrity::evaluate(RecordGroup group, ConversionSettings settings, QTimeZone calendar) {
    // A sidecar on a card that went away can block its read: not the global pool.
    QFuture<RecordingIntegrity> evaluating =
        QtConcurrent::run(&blockingWorkPool(), [group, settings, calendar] {
            return evaluateNow(group, settings, calendar, QDateTime::currentDateTimeUtc());
        });
    const RecordingIntegrity result = co_await evaluating;
    co_return result;
}
