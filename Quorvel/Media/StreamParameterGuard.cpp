/*
 * Probes media files with the bundled ffprobe and compares their stream parameters so that a join
 * by stream copy can be refused when segments differ. A probe runs ffprobe through ToolRun, turns
 * its standard output into a JSON object, then reads that object with a ProbeReader into a
 * SegmentStreamInfo. probeEach probes several files side by side and keeps their order, and
 * checkCompatibility feeds those results to checkProbed, which logs and reports the first
 * difference that firstMismatch finds. Nothing is shared between calls: each ProbeReader and each
 * result list is local to one call.
 */
#include "Media/StreamParameterGuard.h"

#include "Core/BundledToolResolver.h"
#include "Media/ToolRun.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>
#include <vector>

namespace StreamParameterGuard {

namespace {

// One stream of ffprobe's output, every key optional.
struct ProbedStream {
    // Every field stays empty when its key is absent or null, and also when the value had the
    // wrong JSON type, in which case the reader has already failed.
    std::optional<qint64> index;
    std::optional<QString> codecType;
    std::optional<QString> codecName;
    std::optional<QString> codecTagString;
    std::optional<qint64> width;
    std::optional<qint64> height;
    std::optional<QString> pixFmt;
    std::optional<QString> avgFrameRate;
    std::optional<QString> rFrameRate;
    std::optional<QString> timeBase;
    std::optional<QString> sampleRate;
    std::optional<qint64> channels;
    std::optional<QString> channelLayout;
    std::optional<QString> timecodeTag; // tags.timecode
};

// Reads the keys of ffprobe's output that matter; a value of the wrong JSON
// type makes the whole output unreadable, as a truncated or foreign output
// must never pass for a real probe.
class ProbeReader {
public:
    // Reads keep going after a failure, so this is checked once at the end rather than after every
    // key.
    bool failed() const { return !m_error.isEmpty(); }
    const QString& error() const { return m_error; }

    // Only a JSON string is accepted. For example, "codec_name": 5 in the first stream fails with
    // "streams[0].codec_name is not a string".
    std::optional<QString> text(const QJsonObject& object, const QString& key,
                                const QString& where) {
        const QJsonValue value = object.value(key);
        if (value.isUndefined() || value.isNull()) {
            return std::nullopt;
        }
        if (!value.isString()) {
            fail(QStringLiteral("%1.%2 is not a string").arg(where, key));
            return std::nullopt;
        }
        return value.toString();
    }

    std::optional<qint64> integer(const QJsonObject& object, const QString& key,
                                  const QString& where) {
        const QJsonValue value = object.value(key);
        if (value.isUndefined() || value.isNull()) {
            return std::nullopt;
        }
        const double number = value.toDouble();
        // Fractions such as 29.97 are rejected while 1920.0 is accepted. The 9.0e15 bound is below
        // 2^53, so every accepted double is an exact integer and the cast cannot overflow.
        if (!value.isDouble() || std::trunc(number) != number || std::abs(number) > 9.0e15) {
            fail(QStringLiteral("%1.%2 is not an integer").arg(where, key));
            return std::nullopt;
        }
        return static_cast<qint64>(number);
    }

    // Same rules as text: a missing or null key is simply absent, while an array or scalar in its
    // place fails the read.
    std::optional<QJsonObject> object(const QJsonObject& parent, const QString& key,
                                      const QString& where) {
        const QJsonValue value = parent.value(key);
        if (value.isUndefined() || value.isNull()) {
            return std::nullopt;
        }
        if (!value.isObject()) {
            fail(QStringLiteral("%1.%2 is not an object").arg(where, key));
            return std::nullopt;
        }
        return value.toObject();
    }

    // A missing tags object means no timecode without any failure. The ".tags" suffix makes a
    // message read, for example, "streams[2].tags.timecode is not a string".
    std::optional<QString> timecodeIn(const QJsonObject& parent, const QString& where) {
        const auto tags = object(parent, QStringLiteral("tags"), where);
        return tags ? text(*tags, QStringLiteral("timecode"), where + QStringLiteral(".tags"))
                    : std::nullopt;
    }

    // Every key is read even after one fails, but fail keeps only the first message, so the error
    // names the first bad key in this order.
    ProbedStream stream(const QJsonObject& s, const QString& where) {
        ProbedStream out;
        out.index = integer(s, QStringLiteral("index"), where);
        out.codecType = text(s, QStringLiteral("codec_type"), where);
        out.codecName = text(s, QStringLiteral("codec_name"), where);
        out.codecTagString = text(s, QStringLiteral("codec_tag_string"), where);
        out.width = integer(s, QStringLiteral("width"), where);
        out.height = integer(s, QStringLiteral("height"), where);
        out.pixFmt = text(s, QStringLiteral("pix_fmt"), where);
        out.avgFrameRate = text(s, QStringLiteral("avg_frame_rate"), where);
        out.rFrameRate = text(s, QStringLiteral("r_frame_rate"), where);
        out.timeBase = text(s, QStringLiteral("time_base"), where);
        out.sampleRate = text(s, QStringLiteral("sample_rate"), where);
        out.channels = integer(s, QStringLiteral("channels"), where);
        out.channelLayout = text(s, QStringLiteral("channel_layout"), where);
        out.timecodeTag = timecodeIn(s, where);
        return out;
    }

    // The first message wins, and later failures leave it unchanged.
    void fail(const QString& message) {
        if (m_error.isEmpty()) {
            m_error = message;
        }
    }

private:
    QString m_error;
};

// The pointer points into the list, so it is valid only while that list lives unchanged. The
// result is null when no stream matches.
const ProbedStream* firstWhere(const QList<ProbedStream>& streams,
                               const std::function<bool(const ProbedStream&)>& test) {
    for (const ProbedStream& stream : streams) {
        if (test(stream)) {
            return &stream;
        }
    }
    return nullptr;
}

// r_frame_rate is used when ffprobe gave it and avg_frame_rate otherwise, so both sides of a
// comparison use the same rule.
QString frameRateText(const VideoStreamParams& video) {
    return video.rFrameRate.value_or(video.avgFrameRate);
}

} // namespace

// Each kind adds its own prefix to the detail. A kind value outside the enum falls through to the
// bare detail.
QString GuardError::message() const {
    switch (kind) {
    case Kind::noVideoStream:
        return QStringLiteral("No video stream found in ") + detail;
    case Kind::probeFailed:
        return QStringLiteral("ffprobe failed: ") + detail;
    case Kind::malformedProbeOutput:
        return QStringLiteral("Could not read ffprobe output: ") + detail;
    case Kind::incompatible:
        return QStringLiteral("Segments cannot be joined losslessly: ") + detail;
    }
    return detail;
}

QStringList probeArguments(const QString& filePath) {
    // An absolute path can be neither an option ("-…") nor a protocol ("name:…").
    return {QStringLiteral("-v"),
            QStringLiteral("quiet"),
            QStringLiteral("-print_format"),
            QStringLiteral("json"),
            QStringLiteral("-show_streams"),
            QStringLiteral("-show_format"),
            QFileInfo(filePath).absoluteFilePath()};
}

// The bare file name is used only in messages, and a failure from runFFprobe is passed on
// unchanged.
Result<SegmentStreamInfo, GuardError> probe(const QString& filePath, std::stop_token stop) {
    const QString fileName = QFileInfo(filePath).fileName();
    const auto output = runFFprobe(probeArguments(filePath), fileName, std::move(stop));
    if (!output.ok()) {
        return output.error();
    }
    return streamInfoFromJson(output.value(), fileName);
}

Result<QList<SegmentStreamInfo>, GuardError> probeEach(const QStringList& filePaths) {
    // One slot per file, each written by exactly one worker, so the vector needs no lock; slots
    // start empty.
    std::vector<std::optional<Result<SegmentStreamInfo, GuardError>>> probed(filePaths.size());
    ToolRun::forEachConcurrently(filePaths.size(),
                                 [&](qsizetype i) { probed[size_t(i)] = probe(filePaths.at(i)); });
    QList<SegmentStreamInfo> infos;
    infos.reserve(filePaths.size());
    // forEachConcurrently has waited for every worker, so every slot is filled here. The first
    // failure in file order is returned even if a later file failed earlier in time. An empty path
    // list gives an empty list.
    for (auto& result : probed) {
        if (!result->ok()) {
            return std::move(*result).error();
        }
        infos.append(std::move(*result).value());
    }
    return infos;
}

Result<QByteArray, GuardError> runFFprobe(const QStringList& arguments, const QString& fileName,
                                          std::stop_token stop) {
    // When the binary cannot be found, the result is a probeFailed error and no process is
    // started.
    const std::optional<QString> ffprobe =
        BundledToolResolver().url(BundledToolResolver::Tool::ffprobe);
    if (!ffprobe) {
        return GuardError::probeFailed(QStringLiteral("ffprobe binary not found"));
    }
    ToolRun::Request request;
    request.program = *ffprobe;
    request.arguments = arguments;
    request.standardOutput = ToolRun::Capture::memory;
    request.stop = std::move(stop);
    ToolRun::Outcome run = ToolRun::run(request);
    // A program that cannot start reports the system's error text instead of an exit code.
    if (run.end == ToolRun::Outcome::End::failedToStart) {
        return GuardError::probeFailed(run.failure);
    }
    // A probe stopped before it started never ran: a failure like any other.
    if (!run.exitedWith(0)) {
        return GuardError::probeFailed(
            QStringLiteral("exit code %1 for %2").arg(run.exitCode).arg(fileName));
    }
    // Standard output is here only because it was captured into memory.
    return std::move(run.standardOutput);
}

Result<QJsonObject, GuardError> probeOutputObject(const QByteArray& json, const QString& fileName) {
    // A parse error names the file and the byte offset, e.g. "a.mp4: <Qt's error text> at offset
    // 12".
    QJsonParseError parseError{};
    const QJsonDocument document = QJsonDocument::fromJson(json, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        return GuardError::malformedProbeOutput(QStringLiteral("%1: %2 at offset %3")
                                                    .arg(fileName, parseError.errorString())
                                                    .arg(parseError.offset));
    }
    // An array or scalar parses without error but is not the object that the stream reading needs.
    if (!document.isObject()) {
        return GuardError::malformedProbeOutput(fileName +
                                                QStringLiteral(": the output is not an object"));
    }
    return document.object();
}

Result<SegmentStreamInfo, GuardError> streamInfoFromJson(const QByteArray& json,
                                                         const QString& fileName) {
    const auto parsed = probeOutputObject(json, fileName);
    if (!parsed.ok()) {
        return parsed.error();
    }
    return streamInfoFromObject(parsed.value(), fileName);
}

Result<SegmentStreamInfo, GuardError> streamInfoFromObject(const QJsonObject& root,
                                                           const QString& fileName) {

    ProbeReader reader;
    // A missing key and a key of the wrong type get different messages. For a non-array, toArray
    // gives an empty array, so the loop below does nothing.
    const QJsonValue streamsValue = root.value(QStringLiteral("streams"));
    if (!streamsValue.isArray()) {
        reader.fail(streamsValue.isUndefined() || streamsValue.isNull()
                        ? QStringLiteral("the key \"streams\" is missing")
                        : QStringLiteral("\"streams\" is not an array"));
    }
    QList<ProbedStream> streams;
    const QJsonArray array = streamsValue.toArray();
    // The loop stops at the first failure, so streams after a bad one are never read.
    for (qsizetype i = 0; i < array.size() && !reader.failed(); ++i) {
        const QString where = QStringLiteral("streams[%1]").arg(i);
        if (!array.at(i).isObject()) {
            reader.fail(where + QStringLiteral(" is not an object"));
            break;
        }
        streams.append(reader.stream(array.at(i).toObject(), where));
    }
    // The format section is optional; its tags.timecode is kept only as the fallback for the start
    // timecode.
    std::optional<QString> formatTimecode;
    if (const auto format =
            reader.object(root, QStringLiteral("format"), QStringLiteral("format"))) {
        formatTimecode = reader.timecodeIn(*format, QStringLiteral("format"));
    }
    // Any failure in the streams or the format rejects the whole output before any fact from it is
    // used.
    if (reader.failed()) {
        return GuardError::malformedProbeOutput(fileName + QStringLiteral(": ") + reader.error());
    }

    // Only the first stream whose codec_type is "video" is used; a file without one is refused as
    // noVideoStream.
    const ProbedStream* video = firstWhere(
        streams, [](const ProbedStream& s) { return s.codecType == QStringLiteral("video"); });
    if (!video) {
        return GuardError::noVideoStream(fileName);
    }
    SegmentStreamInfo info;
    // Missing keys get fixed placeholders ("unknown", 0, "0/0"), so two segments that both lack a
    // key still compare equal. rFrameRate stays optional so that frameRateText can fall back.
    info.video.codecName = video->codecName.value_or(QStringLiteral("unknown"));
    info.video.width = video->width.value_or(0);
    info.video.height = video->height.value_or(0);
    info.video.pixelFormat = video->pixFmt.value_or(QStringLiteral("unknown"));
    info.video.avgFrameRate = video->avgFrameRate.value_or(QStringLiteral("0/0"));
    info.video.timeBase = video->timeBase.value_or(QStringLiteral("0/0"));
    info.video.rFrameRate = video->rFrameRate;

    const ProbedStream* audio = firstWhere(
        streams, [](const ProbedStream& s) { return s.codecType == QStringLiteral("audio"); });
    if (audio) {
        AudioStreamParams params;
        params.codecName = audio->codecName.value_or(QStringLiteral("unknown"));
        // The sample rate stays text, so it is compared exactly as ffprobe printed it.
        params.sampleRate = audio->sampleRate.value_or(QStringLiteral("0"));
        params.channels = audio->channels.value_or(0);
        params.channelLayout = audio->channelLayout;
        info.audio = params;
    }

    // The data stream fields are set only when some stream carries the codec tag "gpmd", and then
    // from the first such stream.
    const ProbedStream* telemetry = firstWhere(
        streams, [](const ProbedStream& s) { return s.codecTagString == QStringLiteral("gpmd"); });
    if (telemetry) {
        info.dataStreamIndex = telemetry->index;
        info.dataCodecTag = telemetry->codecTagString;
    }

    // Only the first timecode track counts; without a tag on it the container's tag stands in.
    const ProbedStream* timecodeTrack = firstWhere(
        streams, [](const ProbedStream& s) { return s.codecTagString == QStringLiteral("tmcd"); });
    // For example, a tmcd track tagged "01:00:00:00" wins over the format's tag. Without a tmcd
    // track or its tag, the format's value is used, which may itself be empty.
    if (timecodeTrack && timecodeTrack->timecodeTag) {
        info.startTimecode = timecodeTrack->timecodeTag;
    } else {
        info.startTimecode = formatTimecode;
    }
    return info;
}

std::optional<QString> firstMismatch(const QList<SegmentStreamInfo>& infos) {
    // With no entries or one entry there is nothing to compare.
    if (infos.size() < 2) {
        return std::nullopt;
    }
    const SegmentStreamInfo& reference = infos.first();
    // Every entry is compared with the first, not with its neighbour. The order of the checks
    // decides which difference is reported when several differ.
    for (qsizetype i = 1; i < infos.size(); ++i) {
        const SegmentStreamInfo& entry = infos.at(i);
        const auto reason = [&](const QString& label, const QString& value,
                                const QString& expected) {
            // The numbering is 1-based: for i = 2 it reads "segment 3 resolution is 1280x720,
            // expected 1920x1080 (from segment 1)".
            return QStringLiteral("segment %1 %2 is %3, expected %4 (from segment 1)")
                .arg(i + 1)
                .arg(label, value, expected);
        };
        const VideoStreamParams& v = entry.video;
        const VideoStreamParams& r = reference.video;
        if (v.codecName != r.codecName) {
            return reason(QStringLiteral("video codec"), v.codecName, r.codecName);
        }
        if (v.width != r.width || v.height != r.height) {
            return reason(QStringLiteral("resolution"),
                          QStringLiteral("%1x%2").arg(v.width).arg(v.height),
                          QStringLiteral("%1x%2").arg(r.width).arg(r.height));
        }
        if (v.pixelFormat != r.pixelFormat) {
            return reason(QStringLiteral("pixel format"), v.pixelFormat, r.pixelFormat);
        }
        if (frameRateText(v) != frameRateText(r)) {
            return reason(QStringLiteral("frame rate"), frameRateText(v), frameRateText(r));
        }
        if (v.timeBase != r.timeBase) {
            return reason(QStringLiteral("time base"), v.timeBase, r.timeBase);
        }
        // Presence is checked first so that the dereferences below happen only when both sides
        // have audio.
        if (entry.audio.has_value() != reference.audio.has_value()) {
            const auto presence = [](const SegmentStreamInfo& s) {
                return s.audio ? QStringLiteral("audio") : QStringLiteral("none");
            };
            return reason(QStringLiteral("audio presence"), presence(entry), presence(reference));
        }
        // When both lack audio there is nothing more to compare, and the next entry is checked.
        if (!entry.audio) {
            continue;
        }
        const AudioStreamParams& a = *entry.audio;
        const AudioStreamParams& ra = *reference.audio;
        if (a.codecName != ra.codecName) {
            return reason(QStringLiteral("audio codec"), a.codecName, ra.codecName);
        }
        if (a.sampleRate != ra.sampleRate) {
            return reason(QStringLiteral("audio sample rate"), a.sampleRate, ra.sampleRate);
        }
        if (a.channels != ra.channels) {
            return reason(QStringLiteral("audio channels"), QString::number(a.channels),
                          QString::number(ra.channels));
        }
        // A layout that is set on one side and absent on the other shows "unset" for the absent
        // side.
        if (a.channelLayout != ra.channelLayout) {
            const QString unset = QStringLiteral("unset");
            return reason(QStringLiteral("audio channel layout"), a.channelLayout.value_or(unset),
                          ra.channelLayout.value_or(unset));
        }
    }
    return std::nullopt;
}

Result<Done, GuardError> checkCompatibility(const QStringList& filePaths,
                                            const std::function<void(const QString&)>& log) {
    // A probe failure returns before any comparison, and log is not called.
    const auto probed = probeEach(filePaths);
    if (!probed.ok()) {
        return probed.error();
    }
    return checkProbed(probed.value(), log);
}

Result<Done, GuardError> checkProbed(const QList<SegmentStreamInfo>& infos,
                                     const std::function<void(const QString&)>& log) {
    // log is called exactly once on either path, and a refusal repeats the mismatch text in both
    // the log line and the error.
    if (const auto mismatch = firstMismatch(infos)) {
        log(QStringLiteral("Stream-parameter guard: REFUSED — ") + *mismatch);
        return GuardError::incompatible(*mismatch);
    }
    // The count is logged even for zero or one segment, e.g. "1 segments are join-compatible".
    log(QStringLiteral("Stream-parameter guard: %1 segments are join-compatible")
            .arg(infos.size()));
    return Done{};
}

} // namespace StreamParameterGuard
