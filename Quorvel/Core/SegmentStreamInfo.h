#pragma once

#include "Core/HashOptional.h"
#include "Core/JsonReader.h"

#include <QHashFunctions>
#include <QJsonObject>
#include <QString>

#include <optional>

// The stream facts of one camera file exactly as ffprobe printed them. They
// are stored verbatim and compared as texts; only the frame rate is derived.
// The probe that fills them and the compatibility guard live in Media.
namespace StreamParameterGuard {

struct VideoStreamParams {
    QString codecName;
    qint64 width = 0;
    qint64 height = 0;
    QString pixelFormat;
    QString avgFrameRate;
    QString timeBase;
    std::optional<QString> rFrameRate;

    // Frames per second: the real base rate when it is a usable fraction,
    // else the average rate, else none. Callers choose their own fallback.
    std::optional<double> frameRate() const;

    QJsonObject toJson() const;
    static Decoded<VideoStreamParams> fromJson(const QJsonObject& object);

    bool operator==(const VideoStreamParams&) const = default;
};

struct AudioStreamParams {
    QString codecName;
    QString sampleRate;
    qint64 channels = 0;
    std::optional<QString> channelLayout;

    QJsonObject toJson() const;
    static Decoded<AudioStreamParams> fromJson(const QJsonObject& object);

    bool operator==(const AudioStreamParams&) const = default;
};

struct SegmentStreamInfo {
    VideoStreamParams video;
    std::optional<AudioStreamParams> audio;
    // Absolute ffprobe stream index of the telemetry ("gpmd") stream.
    std::optional<qint64> dataStreamIndex;
    // Present exactly when a telemetry stream was found.
    std::optional<QString> dataCodecTag;
    // As the tool printed it ("hh:mm:ss:ff" or with ";"); not parsed here.
    std::optional<QString> startTimecode;

    QJsonObject toJson() const;
    static Decoded<SegmentStreamInfo> fromJson(const QJsonObject& object);

    bool operator==(const SegmentStreamInfo&) const = default;
};

// A rate from one "numerator/denominator" text, or none when the text is not
// such a fraction or either side is zero.
std::optional<double> rateFromFraction(const QString& text);

size_t qHash(const VideoStreamParams& params, size_t seed = 0) noexcept;
size_t qHash(const AudioStreamParams& params, size_t seed = 0) noexcept;
size_t qHash(const SegmentStreamInfo& info, size_t seed = 0) noexcept;

} // namespace StreamParameterGuard
