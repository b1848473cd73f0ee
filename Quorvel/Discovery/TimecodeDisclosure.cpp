/*
 * Builds the timecode panel for a queued job from its first clip. It reads the source timecode
 * through SourceTimecodeReader and takes the frame rate from the stream info. Then, on the
 * blocking pool, it resolves the start date and formats the timecode stamping would apply. A typed
 * timecode skips resolution and reports a manual override. detectSlowMotion compares the media
 * time between the first and last dated sidecar cues with the wall-clock time they print;
 * RecordingIntegrity also uses it.
 */
#include "Discovery/TimecodeDisclosure.h"

#include "Media/BlockingWorkPool.h"
#include "Media/SRTParser.h"
#include "Media/SidecarFile.h"
#include "Media/SourceTimecodeReader.h"

#include <QCoroFuture>
#include <QDateTime>
#include <QtConcurrent>

#include <cmath>

namespace {

// The file reads of the resolver and the sidecar, done on a worker thread.
struct DatedFacts {
    std::optional<QString> appliedTimecode;
    RecordingStartResolver::Provenance origin = RecordingStartResolver::Provenance::unavailable;
    bool isSlowMotion = false;
};

DatedFacts readDatedFacts(const ConversionJob& job, const DJIClip& first, double frameRate,
                          const QTimeZone& calendar) {
    DatedFacts facts;
    // Slow motion is detected before the override check, so it is reported even for a typed
    // timecode.
    facts.isSlowMotion = TimecodeDisclosure::detectSlowMotion(first, calendar);
    if (job.timecodeStringOverride) {
        // A typed timecode is shown as typed; stamping decides about it later.
        facts.appliedTimecode = job.timecodeStringOverride;
        facts.origin = RecordingStartResolver::Provenance::manualOverride;
        return facts;
    }
    const RecordingStartResolver::Resolution resolution = RecordingStartResolver::resolve(
        first, job.settings.dateOverride, calendar, QDateTime::currentDateTimeUtc());
    facts.origin = resolution.provenance;
    // The origin is set even when stamping is off, but a timecode is only formatted when stamping
    // is on and a date was found. A failed format leaves it absent.
    if (job.settings.preserveTimecode && resolution.date) {
        const auto timecode =
            TimecodeFormatter::timecode(*resolution.date, frameRate, false, calendar);
        if (timecode.ok()) {
            facts.appliedTimecode = timecode.value();
        }
    }
    return facts;
}

} // namespace

// With no clips, only timecodeEnabled is filled in.
QCoro::Task<TimecodeDisclosure> TimecodeDisclosure::make(ConversionJob job, QTimeZone calendar) {
    TimecodeDisclosure disclosure;
    disclosure.timecodeEnabled = job.settings.preserveTimecode;
    if (job.clips.isEmpty()) {
        co_return disclosure;
    }
    const DJIClip first = job.clips.first();

    SourceTimecodeReader reader;
    auto reading = reader.readStartTimecode(first.videoFilePath);
    const auto start = co_await std::move(reading);
    if (start.ok()) {
        disclosure.sourceTimecode = SourceTimecodeReader::format(start.value());
    }

    if (first.streamInfo) {
        // Without stream info the default of 30 stays; stream info with no rate also falls back to
        // 30.
        disclosure.frameRate = first.streamInfo->video.frameRate().value_or(30.0);
    }

    // The rate is copied to a local so the worker lambda captures a plain value.
    const double frameRate = disclosure.frameRate;
    // The sidecar and attribute reads can block on a card that went away.
    QFuture<DatedFacts> dating =
        QtConcurrent::run(&blockingWorkPool(), [job, first, frameRate, calendar] {
            return readDatedFacts(job, first, frameRate, calendar);
        });
    const DatedFacts facts = co_await dating;
    disclosure.appliedTimecode = facts.appliedTimecode;
    disclosure.origin = facts.origin;
    disclosure.isSlowMotion = facts.isSlowMotion;
    co_return disclosure;
}

QString TimecodeDisclosure::frameRateLabel() const {
    // The finiteness test matters because round(inf) equals inf. 25.0 prints "25" and 29.97 prints
    // "29.97".
    if (frameRate == std::round(frameRate) && std::isfinite(frameRate)) {
        return QString::number(qint64(frameRate));
    }
    return QString::asprintf("%.2f", frameRate);
}

bool TimecodeDisclosure::detectSlowMotion(const DJIClip& clip, const QTimeZone& calendar) {
    if (!clip.srtFilePath) {
        return false;
    }
    const auto text = SidecarFile::readText(*clip.srtFilePath);
    if (!text.ok()) {
        return false;
    }
    const SRTParser::Document document = SRTParser::parse(text.value());
    const SRTParser::Cue* first = nullptr;
    const SRTParser::Cue* last = nullptr;
    // Remembers the first and last cues that carry a wall clock; undated cues are ignored.
    for (const SRTParser::Cue& cue : document.cues) {
        if (cue.wallClock) {
            if (!first) {
                first = &cue;
            }
            last = &cue;
        }
    }
    // A single dated cue, or two at the same media start, leaves no media span to compare.
    if (!first || first->startMilliseconds == last->startMilliseconds) {
        return false;
    }
    const auto ta = RecordingStartResolver::date(first->wallClock, calendar);
    const auto tb = RecordingStartResolver::date(last->wallClock, calendar);
    if (!ta || !tb) {
        return false;
    }
    const double mediaSpan = double(last->startMilliseconds - first->startMilliseconds) / 1000.0;
    const double wallSpan = double(ta->msecsTo(*tb)) / 1000.0;
    if (mediaSpan <= 0 || wallSpan <= 0) {
        return false;
    }
    // For example, cues 10 s apart in media but 4 s apart on the wall clock give 2.5, which is
    // slow motion.
    return mediaSpan / wallSpan >= 1.5;
}
