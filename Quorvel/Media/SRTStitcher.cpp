/*
 * Joins the telemetry sidecars of consecutive video pieces into one subtitle text for the joined
 * video. Each piece's duration comes from a supplied probe, or from FFmpegWrapper probes run for
 * all pieces concurrently. stitchWith then reads and parses each sidecar in order, and stitch
 * shifts every cue by the summed durations of the pieces before it, numbering from 1. A failed
 * duration aborts with its error, an unreadable sidecar is logged and adds no cues, and no
 * readable sidecar at all gives an empty optional instead of text.
 */
#include "Media/SRTStitcher.h"

#include "Media/FFmpegWrapper.h"
#include "Media/SidecarFile.h"
#include "Media/ToolRun.h"

#include <QFileInfo>

#include <limits>
#include <vector>

namespace SRTStitcher {
namespace {

// Probe output is outside input: a wild duration must not overflow the timeline.
std::int64_t saturatingAdd(std::int64_t a, std::int64_t b) {
    std::int64_t sum = 0;
    // Overflow in a sum can only happen in the direction of b's sign, so b alone picks which limit
    // to clamp to.
    if (__builtin_add_overflow(a, b, &sum)) {
        return b > 0 ? std::numeric_limits<std::int64_t>::max()
                     : std::numeric_limits<std::int64_t>::min();
    }
    return sum;
}

using DurationResult = Result<std::int64_t, StreamParameterGuard::GuardError>;

DurationResult probedDuration(const QString& video) {
    auto probed = FFmpegWrapper::probeDurationMilliseconds(video);
    if (!probed.ok()) {
        return std::move(probed).error();
    }
    return std::int64_t(probed.value());
}

// The stitch itself, given each piece's duration by its position; a failed
// duration ends it at that piece, with what was logged before it.
Result<std::optional<QString>, StreamParameterGuard::GuardError>
stitchWith(const QList<Piece>& pieces, const Log& log,
           const std::function<DurationResult(qsizetype)>& durationOf) {
    QList<Segment> segments;
    bool anySidecar = false;
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        const Piece& piece = pieces.at(i);
        // The duration is checked before the sidecar is read, so a failure at piece i returns with
        // only earlier pieces' messages logged.
        auto duration = durationOf(i);
        if (!duration.ok()) {
            return std::move(duration).error();
        }
        // Every piece gets a segment, even without a sidecar, because its duration still shifts
        // the cues of later pieces.
        Segment segment{duration.value(), std::nullopt};
        if (piece.sidecarPath) {
            auto text = SidecarFile::readText(*piece.sidecarPath);
            if (text.ok()) {
                segment.document = SRTParser::parse(text.value());
                anySidecar = true;
            } else {
                log(QStringLiteral("SRT stitch: could not read ") +
                    QFileInfo(*piece.sidecarPath).fileName() + QStringLiteral(" — ") +
                    text.error().message() + QStringLiteral("; skipping its cues"));
            }
        }
        segments.append(std::move(segment));
    }
    // Unreadable sidecars do not count, so a set where every read failed also writes nothing.
    if (!anySidecar) {
        log(QStringLiteral("SRT stitch: no sidecars present — nothing to write"));
        return std::optional<QString>();
    }
    const SRTParser::Document stitched = stitch(segments);
    log(QStringLiteral("SRT stitch: %1 cues across %2 segments")
            .arg(stitched.cues.size())
            .arg(pieces.size()));
    return std::optional(SRTParser::serialize(stitched));
}

} // namespace

Result<std::optional<QString>, StreamParameterGuard::GuardError>
stitchSidecars(const QList<Piece>& pieces, const Log& log, const DurationProbe& probeDuration) {
    return stitchWith(pieces, log,
                      [&](qsizetype i) { return probeDuration(pieces.at(i).videoPath); });
}

Result<std::optional<QString>, StreamParameterGuard::GuardError>
stitchSidecars(const QList<Piece>& pieces, const Log& log) {
    // ffprobe measures the pieces side by side before the cues are read.
    std::vector<std::optional<DurationResult>> durations(size_t(pieces.size()));
    // Each task writes only its own slot, so the tasks share no other state; the lambda below
    // reads the slots only after forEachConcurrently returns.
    ToolRun::forEachConcurrently(pieces.size(), [&](qsizetype i) {
        durations[size_t(i)] = probedDuration(pieces.at(i).videoPath);
    });
    return stitchWith(pieces, log, [&](qsizetype i) { return *durations[size_t(i)]; });
}

SRTParser::Document stitch(const QList<Segment>& segments) {
    SRTParser::Document stitched;
    std::int64_t offset = 0;
    std::int64_t next = 1;
    for (const Segment& segment : segments) {
        if (segment.document) {
            for (const SRTParser::Cue& cue : segment.document->cues) {
                SRTParser::Cue moved = cue;
                // Sidecar numbering is discarded; cues are renumbered 1, 2, 3 and onward across
                // all pieces.
                moved.index = next++;
                moved.startMilliseconds = saturatingAdd(cue.startMilliseconds, offset);
                moved.endMilliseconds = saturatingAdd(cue.endMilliseconds, offset);
                stitched.cues.append(std::move(moved));
            }
        }
        // The offset grows for pieces without a document too: with pieces of 60000 and 45000 ms, a
        // cue at 1000 in the third piece lands at 106000.
        offset = saturatingAdd(offset, segment.durationMilliseconds);
    }
    return stitched;
}

} // namespace SRTStitcher
