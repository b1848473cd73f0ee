#pragma once

#include <QDateTime>
#include <QString>

#include <cstdint>
#include <optional>

// The live progress of the running job: built by the tool runner for every
// status update of an ffmpeg join and read by the queue's progress display.
struct ProgressMetrics {
    double progress = 0.0;                    // fraction 0 to 1
    QString phase;                            // e.g. "Frame 1200/5400 • 1.98x"
    std::int64_t currentClipIndex = 0;        // the runner sets 0
    std::int64_t totalClips = 0;              // the runner sets 0
    std::optional<QDateTime> startTime;       // the runner leaves it absent
    std::optional<QString> speed;             // ffmpeg's speed with its x, e.g. "1.98x"
    std::optional<double> fps;                // frames per second
    std::optional<QString> processedTime;     // ffmpeg's output position, e.g. "00:01:02.50"
    std::optional<std::int64_t> currentFrame; // frames written so far
    std::optional<std::int64_t> totalFrames;  // the frame total the join was given

    bool operator==(const ProgressMetrics&) const = default;
};
