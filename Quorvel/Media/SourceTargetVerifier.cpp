/*
 * Turns what the ffprobe and ffmpeg runs found into verdicts and builds the argument lists for
 * those runs. Each evaluate function maps numbers or text to a CheckOutcome (info, warn, fail or
 * pass), which check() turns into a VerificationCheck with a severity and a detail. keptStreams
 * decides which streams the packet and hash checks compare, and for GoPro pieces whether telemetry
 * is compared or replaced by a warning or failure. For the hash tier, hashMapArguments supplies
 * the maps, the two hash argument builders wrap them, and streamHashLines and compareStreamHashes
 * read and compare what the runs print.
 */
#include "Media/SourceTargetVerifier.h"

#include "Core/TimecodeFormatter.h"
#include "Media/FFmpegWrapper.h"
#include "Media/StreamParameterGuard.h"

#include <QMutexLocker>

#include <algorithm>
#include <cmath>
#include <numeric>

// Evaluators and stream plans: pure functions of what the probes found.

namespace {

using Outcome = SourceTargetVerifier::CheckOutcome;

// Every piece's number must be known; an unknown one means the piece could
// not be read or lacks the stream, and a sum over it would mean nothing.
Outcome evaluatePackets(qint64 output, const QList<qint64>& sources, const char* unreadable,
                        const char* unit) {
    // A negative entry on either side is unknown; zero is a known count. With output 300 and
    // sources {100, 200} the check passes; with sources {100, 150} it fails with "output 300
    // packets vs 250 across 2 source(s)".
    const bool anyUnknown =
        output < 0 || std::any_of(sources.begin(), sources.end(), [](qint64 n) { return n < 0; });
    if (anyUnknown) {
        return Outcome::fail(QString::fromUtf8(unreadable));
    }
    // The qint64 start value makes std::accumulate sum in 64 bits; a plain 0 would sum in int and
    // could overflow on large byte totals.
    const qint64 sum = std::accumulate(sources.begin(), sources.end(), qint64{0});
    if (sum == output) {
        return Outcome::pass();
    }
    return Outcome::fail(QStringLiteral("output %1 %2 vs %3 across %4 source(s)")
                             .arg(output)
                             .arg(QString::fromUtf8(unit))
                             .arg(sum)
                             .arg(sources.size()));
}

} // namespace

// Pass breaks out to the final return, so every path through the switch returns a severity.
CheckSeverity SourceTargetVerifier::CheckOutcome::severity() const {
    switch (type) {
    case Type::info:
        return CheckSeverity::info;
    case Type::warn:
        return CheckSeverity::warning;
    case Type::fail:
        return CheckSeverity::fail;
    case Type::pass:
        break;
    }
    return CheckSeverity::pass;
}

// A passing check carries no detail text, even if one was set.
VerificationCheck SourceTargetVerifier::CheckOutcome::check(VerificationCheck::Kind kind,
                                                            const QString& label) const {
    return VerificationCheck{kind, severity(), label, type == Type::pass ? QString() : detail};
}

SourceTargetVerifier::SourceTargetVerifier() = default;

SourceTargetVerifier::~SourceTargetVerifier() = default;

// The resolver's location for ffprobe; absent when it has none.
std::optional<QString> SourceTargetVerifier::ffprobe() const {
    return m_toolResolver.url(BundledToolResolver::Tool::ffprobe);
}

SourceTargetVerifier::CheckOutcome
SourceTargetVerifier::evaluatePacketCounts(qint64 output, const QList<qint64>& sources) {
    return evaluatePackets(output, sources,
                           "could not read packet counts (source unavailable or probe failed)",
                           "packets");
}

SourceTargetVerifier::CheckOutcome
SourceTargetVerifier::evaluatePacketBytes(qint64 output, const QList<qint64>& sources) {
    return evaluatePackets(output, sources,
                           "could not read packet byte sizes (source unavailable or probe failed)",
                           "bytes");
}

SourceTargetVerifier::CheckOutcome
SourceTargetVerifier::evaluateDuration(qint64 output, const QList<qint64>& sources, qint64 shortest,
                                       double tolerance) {
    // Unlike the packet checks, an output duration of 0 counts as unreadable here.
    const bool anyUnreadable =
        std::any_of(sources.begin(), sources.end(), [](qint64 ms) { return ms < 0; });
    if (output < 1 || anyUnreadable) {
        return CheckOutcome::fail(QStringLiteral("could not read durations"));
    }
    // Positive d means the output is shorter than the pieces together, and negative d means it is
    // longer. Sources 60000 + 60000 + 20000 = 140000 and output 139990 give d = 10, which is info
    // at a tolerance of 33.3.
    const qint64 d = std::accumulate(sources.begin(), sources.end(), qint64{0}) - output;
    if (std::abs(double(d)) <= tolerance) {
        return CheckOutcome::info(QStringLiteral("Δ %1ms (within ±1 frame)").arg(d));
    }
    // Output 120100 against 140000 gives d = 19900; with a shortest piece of 20000, 0.9 × 20000 =
    // 18000 ≤ 19900, so a whole piece looks lost. An unknown shortest (below 1) and a longer
    // output only ever warn.
    if (shortest >= 1 && double(d) >= 0.9 * double(shortest)) {
        return CheckOutcome::fail(
            QStringLiteral("output is %1ms short — missing trailing segment").arg(d));
    }
    return CheckOutcome::warn(QStringLiteral("Δ %1ms (beyond ±1 frame)").arg(d));
}

// Pieces that could not be probed are skipped, and the output joins the pieces so a mismatch
// between them and the output is also found. Fewer than two known sets leave nothing to compare,
// so one passes and none is only info.
SourceTargetVerifier::CheckOutcome SourceTargetVerifier::evaluateCodecParameters(
    const std::vector<std::optional<StreamParameterGuard::SegmentStreamInfo>>& sources,
    const std::optional<StreamParameterGuard::SegmentStreamInfo>& output) {
    QList<StreamParameterGuard::SegmentStreamInfo> present;
    for (const auto& info : sources) {
        if (info) {
            present.append(*info);
        }
    }
    if (output) {
        present.append(*output);
    }
    if (present.isEmpty()) {
        return CheckOutcome::info(QStringLiteral("codec params unavailable"));
    }
    if (present.size() == 1) {
        return CheckOutcome::pass();
    }
    if (const auto reason = StreamParameterGuard::firstMismatch(present)) {
        return CheckOutcome::fail(*reason);
    }
    return CheckOutcome::pass();
}

// Compares numbers rather than text, so padding does not matter: "01" and "1" both read as 1.
// Anything other than four parts, each a strict decimal, gives nothing.
std::optional<QList<qint64>> SourceTargetVerifier::timecodeNumbers(const QString& text) {
    const QStringList pieces = TimecodeFormatter::splitTimecode(text);
    if (pieces.size() != 4) {
        return std::nullopt;
    }
    QList<qint64> numbers;
    for (const QString& piece : pieces) {
        const auto number = readDecimal(piece);
        if (!number) {
            return std::nullopt;
        }
        numbers.append(*number);
    }
    return numbers;
}

SourceTargetVerifier::CheckOutcome
SourceTargetVerifier::evaluateTimecodeWriteback(const QString& assigned,
                                                const std::optional<QString>& output) {
    // A missing tag fails, but an unparseable timecode only warns, because the write-back cannot
    // then be judged either way.
    if (!output) {
        return CheckOutcome::fail(
            QStringLiteral("output has no tmcd track — assigned %1 was not written").arg(assigned));
    }
    const auto expected = timecodeNumbers(assigned);
    if (!expected) {
        return CheckOutcome::warn(
            QStringLiteral("could not parse assigned timecode '%1'").arg(assigned));
    }
    const auto found = timecodeNumbers(*output);
    if (!found) {
        return CheckOutcome::warn(
            QStringLiteral("could not parse output timecode '%1'").arg(*output));
    }
    if (*expected == *found) {
        return CheckOutcome::pass();
    }
    return CheckOutcome::fail(
        QStringLiteral("output tmcd %1 ≠ assigned %2").arg(*output, assigned));
}

// Only judged when both durations are known (at least 1 ms). Video 60000 and audio 60050 at a
// tolerance of 33.3 warn "video/audio differ by 50ms".
SourceTargetVerifier::CheckOutcome
SourceTargetVerifier::evaluateAVDrift(qint64 videoMs, qint64 audioMs, double tolerance) {
    const double drift = std::abs(double(videoMs) - double(audioMs));
    if (videoMs >= 1 && audioMs >= 1 && drift > tolerance) {
        return CheckOutcome::warn(
            QStringLiteral("video/audio differ by %1ms").arg(qint64(std::llround(drift))));
    }
    return CheckOutcome::pass();
}

// A temporary result is built only to reuse its worstSeverity; pass and info both show a check
// mark.
QString SourceTargetVerifier::severitySymbol(const QList<VerificationCheck>& checks) {
    SourceTargetResult run;
    run.checks = checks;
    const CheckSeverity worst = run.worstSeverity();
    switch (worst) {
    case CheckSeverity::warning:
        return QStringLiteral("⚠");
    case CheckSeverity::fail:
        return QStringLiteral("✗");
    case CheckSeverity::pass:
    case CheckSeverity::info:
        break;
    }
    return QStringLiteral("✓");
}

// Video is always kept first and audio follows only when the input has it. For non-GoPro input no
// telemetry check is made at all.
SourceTargetVerifier::StreamPlan SourceTargetVerifier::keptStreams(
    const SourceTargetInput& input,
    const std::optional<StreamParameterGuard::SegmentStreamInfo>& output, bool outputProbed) {
    using Kind = VerificationCheck::Kind;
    StreamPlan plan;
    // Fields in struct order: output selector, source selector, name, count kind, bytes kind.
    plan.kept.append({QStringLiteral("v:0"), QStringLiteral("v:0"), QStringLiteral("video"),
                      Kind::packetCount, Kind::packetBytes});
    if (input.hasAudio) {
        plan.kept.append({QStringLiteral("a:0"), QStringLiteral("a:0"), QStringLiteral("audio"),
                          Kind::packetCount, Kind::packetBytes});
    }
    if (!input.isGoProFamily) {
        return plan;
    }
    const QString label = QStringLiteral("Telemetry (gpmd)");
    // Each of these three cases makes a telemetry check in place of a kept stream, so telemetry is
    // compared only when both absolute indices are known.
    if (!input.sourceGpmdIndex) {
        plan.telemetryCheck =
            CheckOutcome::warn(QStringLiteral("telemetry not verified — stream layout unknown"))
                .check(Kind::gpmdParity, label);
    } else if (!outputProbed) {
        plan.telemetryCheck =
            CheckOutcome::warn(QStringLiteral("could not probe output for telemetry stream"))
                .check(Kind::gpmdParity, label);
    } else if (!output || !output->dataStreamIndex) {
        plan.telemetryCheck =
            CheckOutcome::fail(
                QStringLiteral("output has no gpmd stream — telemetry was dropped by the join"))
                .check(Kind::gpmdParity, label);
    } else {
        // Telemetry is picked by absolute index, which can differ between the output and the
        // pieces; both of its check kinds are gpmdParity.
        plan.kept.append({QString::number(*output->dataStreamIndex),
                          QString::number(*input.sourceGpmdIndex), QStringLiteral("telemetry"),
                          Kind::gpmdParity, Kind::gpmdParity});
    }
    return plan;
}

// Takes the first piece, in order, whose frame rate is known: 25 fps gives 40 ms, and no known
// rate gives 1000 / 30 ≈ 33.3 ms.
double SourceTargetVerifier::frameTolerance(const SourceTargetInput& input) {
    double rate = 30.0;
    for (const auto& info : input.sourceParams) {
        if (info) {
            if (const auto found = info->video.frameRate()) {
                rate = *found;
                break;
            }
        }
    }
    return 1000.0 / rate;
}

SourceTargetVerifier::MapArguments
SourceTargetVerifier::hashMapArguments(bool hasAudio, std::optional<qint64> sourceData,
                                       std::optional<qint64> outputData) {
    MapArguments maps;
    maps.source = {QStringLiteral("-map"), QStringLiteral("0:v:0")};
    if (hasAudio) {
        maps.source << QStringLiteral("-map") << QStringLiteral("0:a:0");
    }
    // The output maps are copied before any data map is added, so both runs share the video and
    // audio maps in the same order.
    maps.output = maps.source;
    // Telemetry is hashed only when both indices are known, each by its own index: source 3 and
    // output 2 add "-map 0:3" and "-map 0:2".
    if (sourceData && outputData) {
        maps.source << QStringLiteral("-map") << QStringLiteral("0:%1").arg(*sourceData);
        maps.output << QStringLiteral("-map") << QStringLiteral("0:%1").arg(*outputData);
    }
    return maps;
}

QStringList SourceTargetVerifier::streamHashLines(const QString& text) {
    QStringList lines;
    // Empty lines are skipped, and lines that are blank once trimmed are dropped too, so only
    // lines with content are compared.
    for (const QString& line : text.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QString kept = trimBlanks(line);
        if (!kept.isEmpty()) {
            lines.append(kept);
        }
    }
    return lines;
}

// A sign is allowed only in front, and a lone sign or empty text gives nothing.
std::optional<qint64> SourceTargetVerifier::readDecimal(const QString& text) {
    const qsizetype start =
        text.startsWith(QLatin1Char('+')) || text.startsWith(QLatin1Char('-')) ? 1 : 0;
    if (text.size() <= start) {
        return std::nullopt;
    }
    // Every character after the sign must be an ASCII digit before conversion, so toLongLong is
    // left to reject only values that overflow 64 bits, such as "9223372036854775808".
    for (qsizetype i = start; i < text.size(); ++i) {
        if (text.at(i) < QLatin1Char('0') || text.at(i) > QLatin1Char('9')) {
            return std::nullopt;
        }
    }
    bool ok = false;
    const qint64 value = text.toLongLong(&ok, 10);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

// Only spaces and tabs are trimmed; other whitespace stays in the line.
QString SourceTargetVerifier::trimBlanks(const QString& line) {
    qsizetype begin = 0;
    qsizetype end = line.size();
    const auto blank = [&line](qsizetype i) {
        return line.at(i) == QLatin1Char(' ') || line.at(i) == QLatin1Char('\t');
    };
    while (begin < end && blank(begin)) {
        ++begin;
    }
    while (end > begin && blank(end - 1)) {
        --end;
    }
    return line.mid(begin, end - begin);
}

// Lines are compared whole, by position; the first differing index is reported from 0.
SourceTargetVerifier::CheckOutcome
SourceTargetVerifier::compareStreamHashes(const QStringList& source, const QStringList& output) {
    if (source.isEmpty() || output.isEmpty()) {
        return CheckOutcome::fail(QStringLiteral("no hash output (could not hash one side)"));
    }
    if (source.size() != output.size()) {
        return CheckOutcome::fail(QStringLiteral("stream count differs — source %1, output %2")
                                      .arg(source.size())
                                      .arg(output.size()));
    }
    for (qsizetype i = 0; i < source.size(); ++i) {
        if (source.at(i) != output.at(i)) {
            return CheckOutcome::fail(
                QStringLiteral("stream %1 hash differs (source ≠ output)").arg(i));
        }
    }
    return CheckOutcome::pass();
}

QStringList SourceTargetVerifier::sourceHashArguments(const QString& listFile,
                                                      const QStringList& maps) {
    // Read as stored, like the join reads them: rewritten into Annex B form
    // the pieces would hash differently from an untouched output.
    return FFmpegWrapper::concatInputArguments(listFile) << maps << hashOutputArguments();
}

// The output is read directly; the same maps and hash arguments keep its lines in step with the
// source run.
QStringList SourceTargetVerifier::outputHashArguments(const QString& output,
                                                      const QStringList& maps) {
    return QStringList{QStringLiteral("-i"), output} << maps << hashOutputArguments();
}

// Copying the streams hashes their packets without decoding, and "-" sends the hash lines to
// standard output.
QStringList SourceTargetVerifier::hashOutputArguments() {
    return {QStringLiteral("-c"),  QStringLiteral("copy"), QStringLiteral("-hash"),
            QStringLiteral("md5"), QStringLiteral("-f"),   QStringLiteral("streamhash"),
            QStringLiteral("-")};
}

// Counting reads every packet of the chosen stream; "csv=p=0" prints the bare number without a
// section name.
QStringList SourceTargetVerifier::countPacketsArguments(const QString& stream,
                                                        const QString& file) {
    return {QStringLiteral("-v"),
            QStringLiteral("error"),
            QStringLiteral("-select_streams"),
            stream,
            QStringLiteral("-count_packets"),
            QStringLiteral("-show_entries"),
            QStringLiteral("stream=nb_read_packets"),
            QStringLiteral("-of"),
            QStringLiteral("csv=p=0"),
            file};
}

// Prints each stream's timecode tag on its own csv line, with no stream selected, so every stream
// answers.
QStringList SourceTargetVerifier::timecodeTagArguments(const QString& file) {
    return {QStringLiteral("-v"),
            QStringLiteral("error"),
            QStringLiteral("-show_entries"),
            QStringLiteral("stream_tags=timecode"),
            QStringLiteral("-of"),
            QStringLiteral("csv=p=0"),
            file};
}
