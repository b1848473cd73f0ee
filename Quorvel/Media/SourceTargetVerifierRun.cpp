/*
 * Verifies an output file against its source segments in two tiers. runFastChecks reads the output
 * and every source once with ffprobe and stops if the readability gate fails. Otherwise it appends
 * packet count and byte checks for each kept stream, then telemetry, duration, codec-parameter,
 * timecode and A/V drift checks. verify clears m_isCancelling and runs the fast tier with progress
 * scaled into 0–0.4. Unless readability failed, it then adds byteExactHashCheck, which hashes the
 * concatenated sources and the output with FFmpeg and compares the per-stream hashes.
 */
#include "Media/SourceTargetVerifier.h"

#include "Media/ExclusiveTempFile.h"
#include "Media/FFmpegWrapper.h"

#include <QDateTime>
#include <QFileInfo>
#include <QMutexLocker>

#include <algorithm>

// The two tiers, step by step. Checks are appended in a fixed order that the
// queue panel shows as it stands.

namespace {

using Kind = VerificationCheck::Kind;

// Progress and log callbacks may be empty; these helpers skip them silently instead of calling an
// empty function.
void report(const SourceTargetVerifier::Progress& progress, double value) {
    if (progress) {
        progress(value);
    }
}

void say(const SourceTargetVerifier::Log& log, const QString& line) {
    if (log) {
        log(line);
    }
}

} // namespace

// Exit status 0 passes. Any other status is logged and fails, e.g. status 1 gives "output is not
// readable (exit 1)".
VerificationCheck SourceTargetVerifier::readabilityVerdict(int status, const Log& log) {
    const QString label = QStringLiteral("Readability");
    if (status == 0) {
        return CheckOutcome::pass().check(Kind::readability, label);
    }
    say(log, QStringLiteral("Readability gate failed (exit %1)").arg(status));
    return CheckOutcome::fail(QStringLiteral("output is not readable (exit %1)").arg(status))
        .check(Kind::readability, label);
}

namespace {

// What the gate says before any tool runs: no ffprobe, or no output to read.
std::optional<VerificationCheck> gateBeforeRunning(const std::optional<QString>& tool,
                                                   const QString& output) {
    const QString label = QStringLiteral("Readability");
    if (!tool) {
        return SourceTargetVerifier::CheckOutcome::fail(QStringLiteral("ffprobe binary not found"))
            .check(Kind::readability, label);
    }
    if (!QFileInfo::exists(output)) {
        return SourceTargetVerifier::CheckOutcome::fail(QStringLiteral("output unavailable — ") +
                                                        QFileInfo(output).fileName())
            .check(Kind::readability, label);
    }
    return std::nullopt;
}

} // namespace

// Only the exit status of a packet count over the first video stream decides; the printed count
// itself is never read.
QCoro::Task<VerificationCheck> SourceTargetVerifier::checkReadability(QString output, Log log) {
    const auto tool = ffprobe();
    if (const auto refused = gateBeforeRunning(tool, output)) {
        co_return *refused;
    }
    auto running = runCapturingStdout(*tool, countPacketsArguments(QStringLiteral("v:0"), output));
    const CapturedOutput run = co_await std::move(running);
    co_return readabilityVerdict(run.status, log);
}

// A probe that could not run is only a warning, since it says nothing about the output. Otherwise
// evaluateTimecodeWriteback decides, and the log shows "match" or the outcome's detail.
VerificationCheck SourceTargetVerifier::timecodeVerdict(const QString& applied,
                                                        const TimecodeTag& tag, const Log& log) {
    const QString label = QStringLiteral("Timecode write-back");
    if (!tag.probeRan) {
        say(log, QStringLiteral("Timecode write-back: could not probe output timecode"));
        return CheckOutcome::warn(QStringLiteral("could not read output timecode (probe failed)"))
            .check(Kind::timecodeWriteback, label);
    }
    const CheckOutcome outcome = evaluateTimecodeWriteback(applied, tag.tag);
    say(log,
        QStringLiteral("Timecode write-back: ") +
            (outcome.type == CheckOutcome::Type::pass ? QStringLiteral("match") : outcome.detail));
    return outcome.check(Kind::timecodeWriteback, label);
}

// Gives no check at all when no timecode was applied, so the caller appends nothing.
QCoro::Task<std::optional<VerificationCheck>>
SourceTargetVerifier::checkTimecodeWriteback(SourceTargetInput input, Log log) {
    if (!input.appliedTimecode) {
        co_return std::nullopt;
    }
    auto probing = outputTimecodeTag(input.outputURL);
    const TimecodeTag tag = co_await std::move(probing);
    co_return timecodeVerdict(*input.appliedTimecode, tag, log);
}

// A missing output duration counts as 0 and a missing source duration as -1. shortest is the
// smallest positive source duration, or 0 when no source has one. Example: sources of 5000 ms,
// unknown and 3000 ms give the list 5000, -1, 3000 and shortest 3000.
VerificationCheck SourceTargetVerifier::durationCheck(const Measures& measures, double tolerance) {
    const qint64 output = measures.output.durationMilliseconds.value_or(0);
    QList<qint64> sources;
    for (const FileMeasure& source : measures.sources) {
        sources.append(source.durationMilliseconds.value_or(-1));
    }
    qint64 shortest = 0;
    for (qint64 ms : sources) {
        if (ms > 0 && (shortest == 0 || ms < shortest)) {
            shortest = ms;
        }
    }
    return evaluateDuration(output, sources, shortest, tolerance)
        .check(Kind::duration, QStringLiteral("Duration"));
}

// The output's overall duration stands in for video. The first audio stream's duration falls back
// to that same value, so a missing audio duration compares as equal, e.g. 10000 against 10000.
VerificationCheck SourceTargetVerifier::driftCheck(const FileMeasure& output, double tolerance) {
    const qint64 video = output.durationMilliseconds.value_or(0);
    const qint64 audio = output.streamDurationMilliseconds(QStringLiteral("a:0")).value_or(video);
    return evaluateAVDrift(video, audio, tolerance)
        .check(Kind::avDrift, QStringLiteral("A/V drift"));
}

// Progress reaches 0.1 after the gate and 0.8 after the last kept stream. The checks after the
// loop report no progress of their own.
QCoro::Task<QList<VerificationCheck>>
SourceTargetVerifier::runFastChecks(SourceTargetInput input, Progress progress, Log log) {
    QList<VerificationCheck> checks;

    const auto tool = ffprobe();
    if (const auto refused = gateBeforeRunning(tool, input.outputURL)) {
        checks.append(*refused);
        report(progress, 0.1);
        co_return checks;
    }
    // One read of every file, side by side; the gate is the output's read.
    QStringList files{input.outputURL};
    files << input.sourceSegments;
    auto measuring = measureFiles(files);
    QList<FileMeasure> read = co_await std::move(measuring);
    // takeFirst removes the output's measure and leaves the sources in sourceSegments order.
    // measureFiles returns one entry per file, so the list is never empty here.
    const Measures measures{read.takeFirst(), read};
    const VerificationCheck gate = readabilityVerdict(measures.output.status, log);
    checks.append(gate);
    report(progress, 0.1);
    // Every later check reads the output's measures, so an unreadable output ends the tier with
    // only the gate.
    if (gate.severity == CheckSeverity::fail) {
        co_return checks;
    }

    const std::optional<StreamParameterGuard::SegmentStreamInfo>& outputInfo = measures.output.info;
    // The output's stream info decides which streams are compared; whether that info exists is
    // passed on explicitly.
    const StreamPlan plan = keptStreams(input, outputInfo, outputInfo.has_value());
    const double tolerance = frameTolerance(input);

    const qsizetype n = plan.kept.size();
    // Each kept stream adds one count check and one byte check. After stream k, progress is 0.1 +
    // 0.7·(k+1)/n, e.g. 0.45 then 0.8 for two streams. With no kept streams the loop never divides
    // by zero.
    for (qsizetype k = 0; k < n; ++k) {
        const KeptStream& stream = plan.kept.at(k);
        QList<qint64> sourceCounts;
        QList<qint64> sourceBytes;
        for (const FileMeasure& source : measures.sources) {
            // Each source contributes its own count and byte sum, -1 where it lacks the stream,
            // and the evaluators judge the output against that list.
            sourceCounts.append(source.packetCount(stream.sourceSelector));
            sourceBytes.append(source.packetBytes(stream.sourceSelector));
        }
        checks.append(
            evaluatePacketCounts(measures.output.packetCount(stream.outputSelector), sourceCounts)
                .check(stream.countKind, QStringLiteral("Packet count (%1)").arg(stream.name)));
        checks.append(
            evaluatePacketBytes(measures.output.packetBytes(stream.outputSelector), sourceBytes)
                .check(stream.bytesKind, QStringLiteral("Packet bytes (%1)").arg(stream.name)));
        report(progress, 0.1 + 0.7 * double(k + 1) / double(n));
    }

    if (plan.telemetryCheck) {
        checks.append(*plan.telemetryCheck);
    }
    checks.append(durationCheck(measures, tolerance));
    checks.append(evaluateCodecParameters(input.sourceParams, outputInfo)
                      .check(Kind::codecParams, QStringLiteral("Codec parameters")));
    if (input.appliedTimecode) {
        // Reuses the timecode tags from the same ffprobe read rather than running another probe.
        checks.append(timecodeVerdict(*input.appliedTimecode, measures.output.timecodeTag(), log));
    }
    if (input.hasAudio) {
        checks.append(driftCheck(measures.output, tolerance));
    }

    say(log, QStringLiteral("Fast verify: %1 checks, worst = %2")
                 .arg(checks.size())
                 .arg(severitySymbol(checks)));
    co_return checks;
}

QCoro::Task<SourceTargetResult> SourceTargetVerifier::verify(SourceTargetInput input,
                                                             Progress progress, Log log) {
    {
        // Cleared under m_cancelLock before any tool starts, so a cancel from an earlier run does
        // not carry over.
        QMutexLocker locker(&m_cancelLock);
        m_isCancelling = false;
    }
    const QDateTime started = QDateTime::currentDateTimeUtc();
    // Captures started by reference and is only called inside this coroutine, whose frame keeps
    // started alive. 2500 ms elapsed gives 2.5 seconds.
    auto finish = [&started](QList<VerificationCheck> checks) {
        const QDateTime now = QDateTime::currentDateTimeUtc();
        return SourceTargetResult{SourceTargetResult::Tier::thorough, std::move(checks), now,
                                  double(started.msecsTo(now)) / 1000.0};
    };

    // Maps the fast tier's 0–0.8 onto 0–0.32. An empty progress stays empty, so the fast tier
    // reports nothing.
    Progress scaled;
    if (progress) {
        scaled = [progress](double value) {
            progress(value * 0.4);
        };
    }
    auto fastTier = runFastChecks(input, scaled, log);
    QList<VerificationCheck> checks = co_await std::move(fastTier);

    // The gate is found by its kind, not its position, and a missing gate lets hashing go ahead.
    const auto gate = std::find_if(checks.cbegin(), checks.cend(), [](const VerificationCheck& c) {
        return c.kind == Kind::readability;
    });
    if (gate != checks.cend() && gate->severity == CheckSeverity::fail) {
        report(progress, 1.0);
        co_return finish(std::move(checks));
    }

    say(log, QStringLiteral("Hashing kept streams end-to-end (byte-exact)…"));
    // Progress jumps from the fast tier's last 0.32 to 0.45 before hashing and to 1.0 when the
    // hash check is done.
    report(progress, 0.45);
    auto hashing = byteExactHashCheck(input, log);
    const VerificationCheck hash = co_await std::move(hashing);
    checks.append(hash);
    report(progress, 1.0);
    co_return finish(std::move(checks));
}

// Every failure here becomes a failing hash check with its reason: no FFmpeg, a concat list that
// cannot be built or written, or a hash run that exits non-zero.
QCoro::Task<VerificationCheck> SourceTargetVerifier::byteExactHashCheck(SourceTargetInput input,
                                                                        Log log) {
    const QString label = QStringLiteral("Byte-exact hash");
    const auto tool = m_toolResolver.url(BundledToolResolver::Tool::ffmpeg);
    if (!tool) {
        co_return CheckOutcome::fail(QStringLiteral("FFmpeg binary not found"))
            .check(Kind::hashMatch, label);
    }

    // The sources are hashed as one stream, read in order through an FFmpeg concat list.
    const auto contents = FFmpegWrapper::concatListContents(input.sourceSegments);
    if (!contents.ok()) {
        co_return CheckOutcome::fail(QStringLiteral("could not write concat list: ") +
                                     contents.error().message())
            .check(Kind::hashMatch, label);
    }
    auto written = ExclusiveTempFile::create(QStringLiteral("quorvel-verify-concat-"),
                                             QStringLiteral(".txt"), contents.value().toUtf8());
    if (!written.ok()) {
        co_return CheckOutcome::fail(QStringLiteral("could not write concat list: ") +
                                     written.error().message())
            .check(Kind::hashMatch, label);
    }
    // Removed when this check ends, whatever its outcome.
    const ExclusiveTempFile list = std::move(written).value();
    const QString listPath = list.path();

    // The output is probed only to learn its data stream index for the GoPro mapping below; a
    // failed probe just drops that mapping.
    auto probing = probeStreams(input.outputURL);
    const OutputProbe output = co_await std::move(probing);
    MapArguments maps;
    // The data stream is mapped only when the input is in the GoPro family, the source has a data
    // stream and the output probe found one too. Otherwise neither side maps it, so both hashes
    // cover the same set of streams.
    if (input.isGoProFamily && input.sourceGpmdIndex && output.ok && output.info &&
        output.info->dataStreamIndex) {
        maps =
            hashMapArguments(input.hasAudio, input.sourceGpmdIndex, output.info->dataStreamIndex);
    } else {
        maps = hashMapArguments(input.hasAudio, std::nullopt, std::nullopt);
    }

    // Both sides are read at once; each run still reads its whole input.
    QList<ToolRun::Request> runs{
        capturingRequest(*tool, sourceHashArguments(listPath, maps.source)),
        capturingRequest(*tool, outputHashArguments(input.outputURL, maps.output))};
    QCoro::Task<QList<ToolRun::Outcome>> hashing = ToolRun::startEach(runs);
    const QList<ToolRun::Outcome> outcomes = co_await hashing;
    forgetProcesses(outcomes);
    // Outcomes follow request order: the first is the sources, the second the output. A source
    // failure is reported first when both runs fail.
    const CapturedOutput source = captured(outcomes.at(0));
    const CapturedOutput target = captured(outcomes.at(1));
    if (source.status != 0) {
        co_return CheckOutcome::fail(
            QStringLiteral("source hash failed (exit %1)").arg(source.status))
            .check(Kind::hashMatch, label);
    }
    if (target.status != 0) {
        co_return CheckOutcome::fail(
            QStringLiteral("output hash failed (exit %1)").arg(target.status))
            .check(Kind::hashMatch, label);
    }

    const QStringList sourceLines = streamHashLines(source.text);
    const QStringList outputLines = streamHashLines(target.text);
    // The check's verdict comes from compareStreamHashes alone; the empty-side test below only
    // decides whether to log.
    const CheckOutcome outcome = compareStreamHashes(sourceLines, outputLines);
    // A side that printed nothing was not hashed: that is no comparison to log.
    if (!sourceLines.isEmpty() && !outputLines.isEmpty()) {
        say(log, QStringLiteral("Hash: ") + (outcome.type == CheckOutcome::Type::pass
                                                 ? QStringLiteral("match")
                                                 : outcome.detail));
    }
    co_return outcome.check(Kind::hashMatch, label);
}
