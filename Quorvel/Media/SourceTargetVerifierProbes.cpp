/*
 * Runs ffprobe through ToolRun and turns what it prints into per-file measures: packet counts and
 * byte sums per stream, stream durations, timecode tags, the overall duration and stream info.
 * capturingRequest records each started process id in m_currentProcesses under m_cancelLock. Every
 * caller in this file passes the outcomes to forgetProcesses once the runs end, so
 * currentProcesses lists only tools that may still be running. measureFiles builds one request per
 * file and runs them together with ToolRun::startEach. FileMeasure::fromOutput parses each JSON
 * reply, and select and the methods built on it answer questions by stream selector.
 */
#include "Media/SourceTargetVerifier.h"

#include "Media/BlockingWorkPool.h"
#include "Media/FFmpegWrapper.h"
#include "Media/StreamParameterGuard.h"

#include <QCoroFuture>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QMutexLocker>
#include <QStringDecoder>
#include <QtConcurrent>

#include <cmath>

// Running the tools: through ToolRun, standard output into a private
// temporary file that is read after the tool has ended.

namespace {

// Any invalid UTF-8 makes the whole output an empty string rather than partly decoded text, so
// callers see no lines at all.
QString decodeUtf8(const QByteArray& bytes) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError()) {
        return QString();
    }
    return text;
}

// Seconds as ffprobe prints them, to milliseconds; nothing unless above 0.
std::optional<qint64> secondsText(const QJsonValue& value) {
    bool ok = false;
    const double seconds = value.toString().trimmed().toDouble(&ok);
    if (!value.isString() || !ok || !std::isfinite(seconds) || seconds <= 0) {
        return std::nullopt;
    }
    return qint64(std::llround(seconds * 1000.0));
}

// A packet's size: text in ffprobe's JSON, a number in other writers' hands.
std::optional<qint64> sizeOf(const QJsonValue& value) {
    if (value.isString()) {
        bool ok = false;
        const qint64 size = value.toString().toLongLong(&ok);
        // A string must be a whole non-negative integer: "4096" gives 4096, and "-1" or "4k" gives
        // nothing.
        return ok && size >= 0 ? std::optional(size) : std::nullopt;
    }
    const double number = value.toDouble(-1);
    // A number must be whole and non-negative. The 9.0e15 bound keeps it below 2^53, past which
    // doubles no longer hold every integer. A missing value falls to -1 and fails both tests.
    if (!value.isDouble() || number < 0 || std::trunc(number) != number || number > 9.0e15) {
        return std::nullopt;
    }
    return qint64(number);
}

} // namespace

// Standard output goes to a private file rather than a pipe, and the pid is recorded as soon as
// the tool starts.
ToolRun::Request SourceTargetVerifier::capturingRequest(const QString& executable,
                                                        const QStringList& arguments) {
    ToolRun::Request request;
    request.program = executable;
    request.arguments = arguments;
    // Created exclusively and owner-only: nothing planted in the shared
    // temporary folder can stand in for it. Removed on every path.
    request.standardOutput = ToolRun::Capture::privateFile;
    request.privateFilePrefix = QStringLiteral("quorvel-verify-stdout-");
    // The lambda captures this, so the verifier must outlive every run it starts. The lock lets
    // currentProcesses read the list from another thread while tools start.
    request.onStarted = [this](qint64 pid) {
        QMutexLocker locker(&m_cancelLock);
        m_currentProcesses.append(pid);
    };
    return request;
}

// Each started tool was appended once, so one removal per outcome clears it.
void SourceTargetVerifier::forgetProcesses(const QList<ToolRun::Outcome>& outcomes) {
    QMutexLocker locker(&m_cancelLock);
    for (const ToolRun::Outcome& outcome : outcomes) {
        m_currentProcesses.removeOne(outcome.pid);
    }
}

SourceTargetVerifier::CapturedOutput
SourceTargetVerifier::captured(const ToolRun::Outcome& outcome) {
    return CapturedOutput{decodeUtf8(outcome.standardOutput), outcome.status()};
}

// Returns a copy taken under the lock, so the caller can walk it while runs keep starting and
// ending.
QList<qint64> SourceTargetVerifier::currentProcesses() const {
    QMutexLocker locker(&m_cancelLock);
    return m_currentProcesses;
}

QCoro::Task<SourceTargetVerifier::CapturedOutput>
SourceTargetVerifier::runCapturingStdout(QString executable, QStringList arguments) {
    QCoro::Task<ToolRun::Outcome> running = ToolRun::start(capturingRequest(executable, arguments));
    const ToolRun::Outcome outcome = co_await running;
    forgetProcesses({outcome});
    co_return captured(outcome);
}

// probeRan is false only when ffprobe is missing or exits non-zero. Otherwise the first non-blank
// line is the tag: "\n00:00:10:00\n" gives "00:00:10:00". Blank or undecodable output gives no
// tag, with probeRan still true.
QCoro::Task<SourceTargetVerifier::TimecodeTag>
SourceTargetVerifier::outputTimecodeTag(QString file) {
    const auto tool = ffprobe();
    if (!tool) {
        co_return TimecodeTag{std::nullopt, false};
    }
    auto running = runCapturingStdout(*tool, timecodeTagArguments(file));
    const CapturedOutput run = co_await std::move(running);
    if (run.status != 0) {
        co_return TimecodeTag{std::nullopt, false};
    }
    for (const QString& line : run.text.split(QLatin1Char('\n'))) {
        const QString value = trimBlanks(line);
        if (!value.isEmpty()) {
            co_return TimecodeTag{value, true};
        }
    }
    co_return TimecodeTag{std::nullopt, true};
}

QCoro::Task<QList<SourceTargetVerifier::FileMeasure>>
SourceTargetVerifier::measureFiles(QStringList files) {
    const auto tool = ffprobe();
    if (!tool) {
        // Without ffprobe, each file still gets a default-constructed measure, so results stay
        // indexable by file position.
        co_return QList<FileMeasure>(files.size());
    }
    QList<ToolRun::Request> requests;
    for (const QString& file : files) {
        requests.append(capturingRequest(*tool, measureArguments(file)));
    }
    QCoro::Task<QList<ToolRun::Outcome>> running = ToolRun::startEach(requests);
    const QList<ToolRun::Outcome> outcomes = co_await running;
    forgetProcesses(outcomes);
    QList<FileMeasure> measures;
    // Outcomes are matched to files by position, which assumes startEach returns one outcome per
    // request, in request order.
    for (qsizetype i = 0; i < files.size(); ++i) {
        const ToolRun::Outcome& outcome = outcomes.at(i);
        measures.append(FileMeasure::fromOutput(outcome.status(), outcome.standardOutput,
                                                QFileInfo(files.at(i)).fileName()));
    }
    co_return measures;
}

QCoro::Task<SourceTargetVerifier::OutputProbe> SourceTargetVerifier::probeStreams(QString file) {
    // The probe blocks, so it runs on the blocking work pool while the coroutine waits on the
    // future. Any probe error becomes an empty, failed OutputProbe.
    QFuture<Result<StreamParameterGuard::SegmentStreamInfo, StreamParameterGuard::GuardError>>
        probing = QtConcurrent::run(&blockingWorkPool(),
                                    [file] { return StreamParameterGuard::probe(file); });
    const auto probe = co_await probing;
    if (!probe.ok()) {
        co_return OutputProbe{std::nullopt, false};
    }
    co_return OutputProbe{probe.value(), true};
}

// read becomes true only at the very end. Each of these returns early with read false: a non-zero
// status, unparsable JSON, a stream without a numeric index, or a packet without a readable size.
// select then ignores any streams already gathered.
SourceTargetVerifier::FileMeasure
SourceTargetVerifier::FileMeasure::fromOutput(int status, const QByteArray& json,
                                              const QString& fileName) {
    FileMeasure measure;
    measure.status = status;
    if (status != 0) {
        return measure;
    }
    const auto document = StreamParameterGuard::probeOutputObject(json, fileName);
    if (!document.ok()) {
        return measure;
    }
    const QJsonObject& root = document.value();
    for (const QJsonValue& value : root.value(QStringLiteral("streams")).toArray()) {
        const QJsonObject object = value.toObject();
        const QJsonValue index = object.value(QStringLiteral("index"));
        if (!index.isDouble()) {
            return measure;
        }
        Stream stream;
        stream.index = qint64(index.toDouble());
        stream.codecType = object.value(QStringLiteral("codec_type")).toString();
        stream.durationMilliseconds = secondsText(object.value(QStringLiteral("duration")));
        const QJsonValue timecode =
            object.value(QStringLiteral("tags")).toObject().value(QStringLiteral("timecode"));
        if (timecode.isString()) {
            stream.timecode = timecode.toString();
        }
        measure.streams.append(stream);
    }
    for (const QJsonValue& value : root.value(QStringLiteral("packets")).toArray()) {
        const QJsonObject packet = value.toObject();
        // A missing stream_index becomes -1 and matches no stream, so that packet is skipped,
        // although its size must still be readable.
        const qint64 index = qint64(packet.value(QStringLiteral("stream_index")).toDouble(-1));
        const std::optional<qint64> size = sizeOf(packet.value(QStringLiteral("size")));
        // A packet that cannot be told apart would make every sum a guess.
        if (!size) {
            return measure;
        }
        for (Stream& stream : measure.streams) {
            if (stream.index == index) {
                ++stream.packets;
                stream.packetBytes += *size;
                break;
            }
        }
    }
    // The overall duration and stream info are optional: if either fails to parse, it stays unset
    // and the measure still counts as read.
    const auto duration = FFmpegWrapper::durationMillisecondsFromObject(root, fileName);
    if (duration.ok()) {
        measure.durationMilliseconds = duration.value();
    }
    const auto info = StreamParameterGuard::streamInfoFromObject(root, fileName);
    if (info.ok()) {
        measure.info = info.value();
    }
    measure.read = true;
    return measure;
}

const SourceTargetVerifier::FileMeasure::Stream*
SourceTargetVerifier::FileMeasure::select(const QString& selector) const {
    if (!read) {
        return nullptr;
    }
    QString type;
    if (selector == QLatin1String("v:0")) {
        type = QStringLiteral("video");
    } else if (selector == QLatin1String("a:0")) {
        type = QStringLiteral("audio");
    }
    const std::optional<qint64> index = type.isEmpty() ? readDecimal(selector) : std::nullopt;
    for (const Stream& stream : streams) {
        if (type.isEmpty() ? index && stream.index == *index : stream.codecType == type) {
            return &stream;
        }
    }
    return nullptr;
}

qint64 SourceTargetVerifier::FileMeasure::packetCount(const QString& selector) const {
    const Stream* stream = select(selector);
    // -1 when no stream is selected; a selected stream with no packets gives 0.
    return stream ? stream->packets : -1;
}

qint64 SourceTargetVerifier::FileMeasure::packetBytes(const QString& selector) const {
    const Stream* stream = select(selector);
    // Also -1 for a stream with no packets, so an empty stream never reports 0 bytes as a measured
    // sum.
    return stream && stream->packets > 0 ? stream->packetBytes : -1;
}

std::optional<qint64>
SourceTargetVerifier::FileMeasure::streamDurationMilliseconds(const QString& selector) const {
    const Stream* stream = select(selector);
    return stream ? stream->durationMilliseconds : std::nullopt;
}

// Gives the same answer as outputTimecodeTag, from an existing read. The first stream with a
// non-blank timecode tag supplies the trimmed tag, and probeRan is false only when the file was
// not read.
SourceTargetVerifier::TimecodeTag SourceTargetVerifier::FileMeasure::timecodeTag() const {
    if (!read) {
        return TimecodeTag{std::nullopt, false};
    }
    for (const Stream& stream : streams) {
        const QString value = stream.timecode ? trimBlanks(*stream.timecode) : QString();
        if (!value.isEmpty()) {
            return TimecodeTag{value, true};
        }
    }
    return TimecodeTag{std::nullopt, true};
}

// "json=c=1" asks for compact JSON. Packets are limited to stream_index and size, the only fields
// fromOutput sums, while the stream and format sections supply the stream list and the overall
// duration.
QStringList SourceTargetVerifier::measureArguments(const QString& file) {
    // An absolute path can be neither an option ("-…") nor a protocol ("name:…").
    return {QStringLiteral("-v"),
            QStringLiteral("error"),
            QStringLiteral("-print_format"),
            QStringLiteral("json=c=1"),
            QStringLiteral("-show_entries"),
            QStringLiteral("packet=stream_index,size"),
            QStringLiteral("-show_streams"),
            QStringLiteral("-show_format"),
            QFileInfo(file).absoluteFilePath()};
}
