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

QCoro::Task<VerificationCheck> SourceTargetVerifier::checkReadability(QString output, Log log) {
    const QString label = QStringLiteral("Readability");
    const auto tool = ffprobe();
    if (!tool) {
        co_return CheckOutcome::fail(QStringLiteral("ffprobe binary not found"))
            .check(Kind::readability, label);
    }
    if (!QFileInfo::exists(output)) {
        co_return CheckOutcome::fail(QStringLiteral("output unavailable — ") +
                                     QFileInfo(output).fileName())
            .check(Kind::readability, label);
    }
    auto running = runCapturingStdout(*tool, countPacketsArguments(QStringLiteral("v:0"), output));
    const CapturedOutput run = co_await std::move(running);
    if (run.status == 0) {
        co_return CheckOutcome::pass().check(Kind::readability, label);
    }
    say(log, QStringLiteral("Readability gate failed (exit %1)").arg(run.status));
    co_return CheckOutcome::fail(QStringLiteral("output is not readable (exit %1)").arg(run.status))
        .check(Kind::readability, label);
}

QCoro::Task<std::optional<VerificationCheck>>
SourceTargetVerifier::checkTimecodeWriteback(SourceTargetInput input, Log log) {
    if (!input.appliedTimecode) {
        co_return std::nullopt;
    }
    const QString label = QStringLiteral("Timecode write-back");
    auto probing = outputTimecodeTag(input.outputURL);
    const TimecodeTag tag = co_await std::move(probing);
    if (!tag.probeRan) {
        say(log, QStringLiteral("Timecode write-back: could not probe output timecode"));
        co_return CheckOutcome::warn(
            QStringLiteral("could not read output timecode (probe failed)"))
            .check(Kind::timecodeWriteback, label);
    }
    const CheckOutcome outcome = evaluateTimecodeWriteback(*input.appliedTimecode, tag.tag);
    say(log,
        QStringLiteral("Timecode write-back: ") +
            (outcome.type == CheckOutcome::Type::pass ? QStringLiteral("match") : outcome.detail));
    co_return outcome.check(Kind::timecodeWriteback, label);
}

QCoro::Task<VerificationCheck> SourceTargetVerifier::checkDuration(SourceTargetInput input,
                                                                   qint64* outputMs) {
    auto probingOutput = probeDuration(input.outputURL);
    const qint64 output = (co_await std::move(probingOutput)).value_or(0);
    QList<qint64> sources;
    for (qsizetype i = 0; i < input.sourceSegments.size(); ++i) {
        auto probing = probeDuration(input.sourceSegments.at(i));
        const std::optional<qint64> ms = co_await std::move(probing);
        sources.append(ms.value_or(-1));
    }
    qint64 shortest = 0;
    for (qint64 ms : sources) {
        if (ms > 0 && (shortest == 0 || ms < shortest)) {
            shortest = ms;
        }
    }
    *outputMs = output;
    co_return evaluateDuration(output, sources, shortest, frameTolerance(input))
        .check(Kind::duration, QStringLiteral("Duration"));
}

QCoro::Task<VerificationCheck>
SourceTargetVerifier::checkAVDrift(SourceTargetInput input, qint64 outputMs, double tolerance) {
    auto probingVideo = probeDuration(input.outputURL);
    const std::optional<qint64> videoMs = co_await std::move(probingVideo);
    const qint64 video = videoMs.value_or(outputMs);
    auto probingAudio = streamDurationMilliseconds(input.outputURL, QStringLiteral("a:0"));
    const std::optional<qint64> audioMs = co_await std::move(probingAudio);
    const qint64 audio = audioMs.value_or(video);
    co_return evaluateAVDrift(video, audio, tolerance)
        .check(Kind::avDrift, QStringLiteral("A/V drift"));
}

QCoro::Task<QList<VerificationCheck>>
SourceTargetVerifier::runFastChecks(SourceTargetInput input, Progress progress, Log log) {
    QList<VerificationCheck> checks;

    auto gating = checkReadability(input.outputURL, log);
    const VerificationCheck gate = co_await std::move(gating);
    checks.append(gate);
    report(progress, 0.1);
    if (gate.severity == CheckSeverity::fail) {
        co_return checks;
    }

    auto probing = probeStreams(input.outputURL);
    const OutputProbe output = co_await std::move(probing);
    const StreamPlan plan = keptStreams(input, output.info, output.ok);
    const double tolerance = frameTolerance(input);

    const qsizetype n = plan.kept.size();
    for (qsizetype k = 0; k < n; ++k) {
        const KeptStream& stream = plan.kept.at(k);
        auto countingOutput = countPackets(input.outputURL, stream.outputSelector);
        const qint64 outputCount = co_await std::move(countingOutput);
        auto countingSources = countPackets(input.sourceSegments, stream.sourceSelector);
        const QList<qint64> sourceCounts = co_await std::move(countingSources);
        checks.append(
            evaluatePacketCounts(outputCount, sourceCounts)
                .check(stream.countKind, QStringLiteral("Packet count (%1)").arg(stream.name)));
        auto summingOutput = sumPacketBytes(input.outputURL, stream.outputSelector);
        const qint64 outputBytes = co_await std::move(summingOutput);
        auto summingSources = sumPacketBytes(input.sourceSegments, stream.sourceSelector);
        const QList<qint64> sourceBytes = co_await std::move(summingSources);
        checks.append(
            evaluatePacketBytes(outputBytes, sourceBytes)
                .check(stream.bytesKind, QStringLiteral("Packet bytes (%1)").arg(stream.name)));
        report(progress, 0.1 + 0.7 * double(k + 1) / double(n));
    }

    if (plan.telemetryCheck) {
        checks.append(*plan.telemetryCheck);
    }

    qint64 outputMs = 0;
    auto timing = checkDuration(input, &outputMs);
    const VerificationCheck duration = co_await std::move(timing);
    checks.append(duration);
    checks.append(evaluateCodecParameters(input.sourceParams, output.info)
                      .check(Kind::codecParams, QStringLiteral("Codec parameters")));
    auto readingBack = checkTimecodeWriteback(input, log);
    const std::optional<VerificationCheck> writeback = co_await std::move(readingBack);
    if (writeback) {
        checks.append(*writeback);
    }
    if (input.hasAudio) {
        auto drifting = checkAVDrift(input, outputMs, tolerance);
        const VerificationCheck drift = co_await std::move(drifting);
        checks.append(drift);
    }

    say(log, QStringLiteral("Fast verify: %1 checks, worst = %2")
                 .arg(checks.size())
                 .arg(severitySymbol(checks)));
    co_return checks;
}

QCoro::Task<SourceTargetResult> SourceTargetVerifier::verify(SourceTargetInput input,
                                                             Progress progress, Log log) {
    {
        QMutexLocker locker(&m_cancelLock);
        m_isCancelling = false;
    }
    const QDateTime started = QDateTime::currentDateTimeUtc();
    auto finish = [&started](QList<VerificationCheck> checks) {
        const QDateTime now = QDateTime::currentDateTimeUtc();
        return SourceTargetResult{SourceTargetResult::Tier::thorough, std::move(checks), now,
                                  double(started.msecsTo(now)) / 1000.0};
    };

    Progress scaled;
    if (progress) {
        scaled = [progress](double value) {
            progress(value * 0.4);
        };
    }
    auto fastTier = runFastChecks(input, scaled, log);
    QList<VerificationCheck> checks = co_await std::move(fastTier);

    const auto gate = std::find_if(checks.cbegin(), checks.cend(), [](const VerificationCheck& c) {
        return c.kind == Kind::readability;
    });
    if (gate != checks.cend() && gate->severity == CheckSeverity::fail) {
        report(progress, 1.0);
        co_return finish(std::move(checks));
    }

    say(log, QStringLiteral("Hashing kept streams end-to-end (byte-exact)…"));
    report(progress, 0.45);
    auto hashing = byteExactHashCheck(input, log);
    const VerificationCheck hash = co_await std::move(hashing);
    checks.append(hash);
    report(progress, 1.0);
    co_return finish(std::move(checks));
}

QCoro::Task<VerificationCheck> SourceTargetVerifier::byteExactHashCheck(SourceTargetInput input,
                                                                        Log log) {
    const QString label = QStringLiteral("Byte-exact hash");
    const auto tool = m_toolResolver.url(BundledToolResolver::Tool::ffmpeg);
    if (!tool) {
        co_return CheckOutcome::fail(QStringLiteral("FFmpeg binary not found"))
            .check(Kind::hashMatch, label);
    }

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

    auto probing = probeStreams(input.outputURL);
    const OutputProbe output = co_await std::move(probing);
    MapArguments maps;
    if (input.isGoProFamily && input.sourceGpmdIndex && output.ok && output.info &&
        output.info->dataStreamIndex) {
        maps =
            hashMapArguments(input.hasAudio, input.sourceGpmdIndex, output.info->dataStreamIndex);
    } else {
        maps = hashMapArguments(input.hasAudio, std::nullopt, std::nullopt);
    }

    auto hashingSource = runCapturingStdout(*tool, sourceHashArguments(listPath, maps.source));
    const CapturedOutput source = co_await std::move(hashingSource);
    if (source.status != 0) {
        co_return CheckOutcome::fail(
            QStringLiteral("source hash failed (exit %1)").arg(source.status))
            .check(Kind::hashMatch, label);
    }
    auto hashingOutput =
        runCapturingStdout(*tool, outputHashArguments(input.outputURL, maps.output));
    const CapturedOutput target = co_await std::move(hashingOutput);
    if (target.status != 0) {
        co_return CheckOutcome::fail(
            QStringLiteral("output hash failed (exit %1)").arg(target.status))
            .check(Kind::hashMatch, label);
    }

    const QStringList sourceLines = streamHashLines(source.text);
    const QStringList outputLines = streamHashLines(target.text);
    const CheckOutcome outcome = compareStreamHashes(sourceLines, outputLines);
    // A side that printed nothing was not hashed: that is no comparison to log.
    if (!sourceLines.isEmpty() && !outputLines.isEmpty()) {
        say(log, QStringLiteral("Hash: ") + (outcome.type == CheckOutcome::Type::pass
                                                 ? QStringLiteral("match")
                                                 : outcome.detail));
    }
    co_return outcome.check(Kind::hashMatch, label);
}
