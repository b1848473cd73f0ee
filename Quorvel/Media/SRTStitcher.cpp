#include "Media/SRTStitcher.h"

#include "Media/FFmpegWrapper.h"
#include "Media/SidecarFile.h"

#include <QFileInfo>

#include <limits>

namespace SRTStitcher {
namespace {

// Probe output is outside input: a wild duration must not overflow the timeline.
std::int64_t saturatingAdd(std::int64_t a, std::int64_t b) {
    std::int64_t sum = 0;
    if (__builtin_add_overflow(a, b, &sum)) {
        return b > 0 ? std::numeric_limits<std::int64_t>::max()
                     : std::numeric_limits<std::int64_t>::min();
    }
    return sum;
}

} // namespace

Result<std::optional<QString>, StreamParameterGuard::GuardError>
stitchSidecars(const QList<Piece>& pieces, const Log& log, const DurationProbe& probeDuration) {
    QList<Segment> segments;
    bool anySidecar = false;
    for (const Piece& piece : pieces) {
        auto duration = probeDuration(piece.videoPath);
        if (!duration.ok()) {
            return std::move(duration).error();
        }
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

Result<std::optional<QString>, StreamParameterGuard::GuardError>
stitchSidecars(const QList<Piece>& pieces, const Log& log) {
    return stitchSidecars(pieces, log, [](const QString& video) {
        auto probed = FFmpegWrapper::probeDurationMilliseconds(video);
        if (!probed.ok()) {
            return Result<std::int64_t, StreamParameterGuard::GuardError>(
                std::move(probed).error());
        }
        return Result<std::int64_t, StreamParameterGuard::GuardError>(std::int64_t(probed.value()));
    });
}

SRTParser::Document stitch(const QList<Segment>& segments) {
    SRTParser::Document stitched;
    std::int64_t offset = 0;
    std::int64_t next = 1;
    for (const Segment& segment : segments) {
        if (segment.document) {
            for (const SRTParser::Cue& cue : segment.document->cues) {
                SRTParser::Cue moved = cue;
                moved.index = next++;
                moved.startMilliseconds = saturatingAdd(cue.startMilliseconds, offset);
                moved.endMilliseconds = saturatingAdd(cue.endMilliseconds, offset);
                stitched.cues.append(std::move(moved));
            }
        }
        offset = saturatingAdd(offset, segment.durationMilliseconds);
    }
    return stitched;
}

} // namespace SRTStitcher
