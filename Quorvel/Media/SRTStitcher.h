#pragma once

#include "Core/Result.h"
#include "Media/SRTParser.h"
#include "Media/StreamParameterGuard.h"

#include <QList>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

// Joins the telemetry sidecars of a recording's pieces into one sidecar on
// the joined file's timeline: every cue moves by the container durations of
// the pieces before it and is numbered afresh from 1.
namespace SRTStitcher {

struct Segment {
    std::int64_t durationMilliseconds = 0;
    // Absent when the piece has no sidecar or it could not be read.
    std::optional<SRTParser::Document> document;

    bool operator==(const Segment&) const = default;
};

// One piece of the recording, in join order.
struct Piece {
    QString videoPath;
    std::optional<QString> sidecarPath;

    bool operator==(const Piece&) const = default;
};

using Log = std::function<void(const QString&)>;
using DurationProbe =
    std::function<Result<std::int64_t, StreamParameterGuard::GuardError>(const QString&)>;

// The stitched sidecar text, or nothing when no piece had a readable sidecar.
// A failed duration probe ends the stitch with its error (the first piece's,
// in order); an unreadable sidecar costs only its own cues. The pieces are
// probed side by side first. Blocks while it probes: run it off the GUI
// thread. The log is called on the calling thread.
Result<std::optional<QString>, StreamParameterGuard::GuardError>
stitchSidecars(const QList<Piece>& pieces, const Log& log);
// The same with another duration probe in place of ffprobe's, called one
// piece at a time, in order, on the calling thread.
Result<std::optional<QString>, StreamParameterGuard::GuardError>
stitchSidecars(const QList<Piece>& pieces, const Log& log, const DurationProbe& probeDuration);

// Pure: the segments' cues on one timeline. Pieces without cues still move
// the later cues by their full duration; times are neither clamped nor sorted.
SRTParser::Document stitch(const QList<Segment>& segments);

} // namespace SRTStitcher
