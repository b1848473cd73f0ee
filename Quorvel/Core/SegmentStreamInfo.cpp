/*
 * Derives a frame rate from ffprobe's fraction texts and converts the stream facts to and from
 * JSON objects, with hashes consistent with their equality. frameRate tries rFrameRate, then
 * avgFrameRate, through rateFromFraction, which splits the text at one slash and parses each side
 * with parseWhole. Each fromJson reads every field through one JsonReader and checks it once at
 * the end. Optional fields are written with insertIfPresent and read back with the matching
 * optional reader.
 */
#include "Core/SegmentStreamInfo.h"

#include <charconv>
#include <cmath>

namespace StreamParameterGuard {

namespace {

// The whole piece must be a number: no spaces, no trailing characters.
std::optional<double> parseWhole(const QString& piece) {
    const QByteArray bytes = piece.toUtf8();
    if (bytes.isEmpty()) {
        return std::nullopt;
    }
    // from_chars takes no plus sign, though "+30" is a plain number.
    const char* begin = bytes.constData();
    const char* end = begin + bytes.size();
    // Only a single plus directly before the number is dropped: "+30" parses, while "+", "++30"
    // and "+-30" still reach from_chars with a sign and fail.
    if (*begin == '+' && end - begin > 1 && begin[1] != '-' && begin[1] != '+') {
        ++begin;
    }
    double value = 0;
    // from_chars skips no spaces and does not depend on the locale, and ptr != end rejects
    // trailing text such as "30 " or "30fps"; it does accept words such as "inf" and "nan".
    const auto [ptr, ec] = std::from_chars(begin, end, value);
    if (ec != std::errc() || ptr != end) {
        return std::nullopt;
    }
    return value;
}

} // namespace

std::optional<double> rateFromFraction(const QString& text) {
    qsizetype start = 0;
    // Leading slashes are skipped, so "//30000/1001" is read as "30000/1001"; the split is made at
    // the first slash after them.
    while (start < text.size() && text.at(start) == QLatin1Char('/')) {
        ++start;
    }
    const qsizetype slash = text.indexOf(QLatin1Char('/'), start);
    if (slash < 0) {
        return std::nullopt;
    }
    const auto numerator = parseWhole(text.mid(start, slash - start));
    // Everything after the slash is one piece, so "30/1/2" fails because the denominator "1/2" is
    // not a number.
    const auto denominator = parseWhole(text.mid(slash + 1));
    // A zero on either side gives none: "0/1" and "30000/0" both yield no rate, while "30000/1001"
    // gives about 29.97.
    if (!numerator || !denominator || *numerator == 0 || *denominator == 0) {
        return std::nullopt;
    }
    // Finite sides can still overflow, e.g. "1e308/1e-308" gives infinity and is rejected below.
    const double rate = *numerator / *denominator;
    // "nan/1" or "inf/1" would poison every frame count downstream.
    if (!std::isfinite(rate)) {
        return std::nullopt;
    }
    return rate;
}

std::optional<double> VideoStreamParams::frameRate() const {
    // An rFrameRate that is present but not a usable fraction falls through to avgFrameRate
    // instead of ending the search.
    if (rFrameRate) {
        if (const auto rate = rateFromFraction(*rFrameRate)) {
            return rate;
        }
    }
    return rateFromFraction(avgFrameRate);
}

QJsonObject VideoStreamParams::toJson() const {
    QJsonObject object{
        {QStringLiteral("codecName"), codecName},
        {QStringLiteral("width"), width},
        {QStringLiteral("height"), height},
        {QStringLiteral("pixelFormat"), pixelFormat},
        {QStringLiteral("avgFrameRate"), avgFrameRate},
        {QStringLiteral("timeBase"), timeBase},
    };
    JsonForm::insertIfPresent(object, QStringLiteral("rFrameRate"), rFrameRate);
    return object;
}

Decoded<VideoStreamParams> VideoStreamParams::fromJson(const QJsonObject& object) {
    JsonReader reader(object);
    VideoStreamParams params;
    params.codecName = reader.string(QStringLiteral("codecName"));
    params.width = reader.int64(QStringLiteral("width"));
    params.height = reader.int64(QStringLiteral("height"));
    params.pixelFormat = reader.string(QStringLiteral("pixelFormat"));
    params.avgFrameRate = reader.string(QStringLiteral("avgFrameRate"));
    params.timeBase = reader.string(QStringLiteral("timeBase"));
    params.rFrameRate = reader.optionalString(QStringLiteral("rFrameRate"));
    // The reader is checked once after every field has been read, so any missing or mistyped field
    // returns its error instead of a partly filled value.
    if (!reader.ok()) {
        return reader.error();
    }
    return params;
}

QJsonObject AudioStreamParams::toJson() const {
    QJsonObject object{
        {QStringLiteral("codecName"), codecName},
        {QStringLiteral("sampleRate"), sampleRate},
        {QStringLiteral("channels"), channels},
    };
    JsonForm::insertIfPresent(object, QStringLiteral("channelLayout"), channelLayout);
    return object;
}

Decoded<AudioStreamParams> AudioStreamParams::fromJson(const QJsonObject& object) {
    JsonReader reader(object);
    AudioStreamParams params;
    params.codecName = reader.string(QStringLiteral("codecName"));
    params.sampleRate = reader.string(QStringLiteral("sampleRate"));
    params.channels = reader.int64(QStringLiteral("channels"));
    params.channelLayout = reader.optionalString(QStringLiteral("channelLayout"));
    if (!reader.ok()) {
        return reader.error();
    }
    return params;
}

QJsonObject SegmentStreamInfo::toJson() const {
    QJsonObject object{{QStringLiteral("video"), video.toJson()}};
    JsonForm::insertIfPresent(object, QStringLiteral("audio"), audio);
    JsonForm::insertIfPresent(object, QStringLiteral("dataStreamIndex"), dataStreamIndex);
    JsonForm::insertIfPresent(object, QStringLiteral("dataCodecTag"), dataCodecTag);
    JsonForm::insertIfPresent(object, QStringLiteral("startTimecode"), startTimecode);
    return object;
}

Decoded<SegmentStreamInfo> SegmentStreamInfo::fromJson(const QJsonObject& object) {
    JsonReader reader(object);
    SegmentStreamInfo info;
    info.video = reader.record<VideoStreamParams>(QStringLiteral("video"));
    info.audio = reader.optionalRecord<AudioStreamParams>(QStringLiteral("audio"));
    info.dataStreamIndex = reader.optionalInt64(QStringLiteral("dataStreamIndex"));
    info.dataCodecTag = reader.optionalString(QStringLiteral("dataCodecTag"));
    info.startTimecode = reader.optionalString(QStringLiteral("startTimecode"));
    if (!reader.ok()) {
        return reader.error();
    }
    return info;
}

size_t qHash(const VideoStreamParams& p, size_t seed) noexcept {
    // Every field compared by the defaulted operator== is hashed, so equal values hash alike; a
    // field added to the struct must be added here too.
    seed =
        qHashMulti(seed, p.codecName, p.width, p.height, p.pixelFormat, p.avgFrameRate, p.timeBase);
    return qHashOptional(p.rFrameRate, seed);
}

size_t qHash(const AudioStreamParams& p, size_t seed) noexcept {
    seed = qHashMulti(seed, p.codecName, p.sampleRate, p.channels);
    return qHashOptional(p.channelLayout, seed);
}

size_t qHash(const SegmentStreamInfo& info, size_t seed) noexcept {
    seed = qHash(info.video, seed);
    seed = qHashOptional(info.audio, seed);
    seed = qHashOptional(info.dataStreamIndex, seed);
    seed = qHashOptional(info.dataCodecTag, seed);
    return qHashOptional(info.startTimecode, seed);
}

} // namespace StreamParameterGuard
