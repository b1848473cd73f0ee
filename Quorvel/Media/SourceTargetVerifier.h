#pragma once

#include "Core/BundledToolResolver.h"
#include "Core/SegmentStreamInfo.h"
#include "Core/SourceTargetResult.h"
#include "Core/VerificationCheck.h"
#include "Media/FFmpegWrapper.h"

#include <QCoroTask>
#include <QList>
#include <QMutex>
#include <QPointer>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

// Checks a joined output against its source pieces. The fast tier only asks
// ffprobe questions (packet counts and bytes, durations, stream parameters,
// tags) and never decodes; the byte-exact tier runs the fast checks again and
// then hashes every kept stream of the pieces and of the output with ffmpeg's
// stream-copy MD5 hash. Nothing here throws: every problem becomes a check.
//
// Tools run one at a time. Their standard output goes to an owner-only
// temporary file that is read once the tool has ended and then removed;
// standard error goes to the null device. Blocking probes (the stream probe,
// the duration probe) run on the pool for blocking media work, so the
// coroutines stay on the caller's thread, which must run an event loop, and
// never block it.
class SourceTargetVerifier {
public:
    // What one verification is given.
    struct SourceTargetInput {
        // The recording's pieces, in join order.
        QStringList sourceSegments;
        // The joined output as published.
        QString outputURL;
        bool hasAudio = false;
        // The pieces' probed stream facts, in the order of sourceSegments.
        std::vector<std::optional<StreamParameterGuard::SegmentStreamInfo>> sourceParams;
        // The start timecode the join wrote, "hh:mm:ss:ff" (";" before drop frames).
        std::optional<QString> appliedTimecode;
        // Absolute stream index of the GoPro telemetry stream in the pieces.
        std::optional<qint64> sourceGpmdIndex;
        bool isGoProFamily = false;

        bool operator==(const SourceTargetInput&) const = default;
    };

    // What one evaluation step returns before it becomes a check.
    struct CheckOutcome {
        enum class Type { info, warn, fail, pass };
        Type type = Type::pass;
        QString detail;

        static CheckOutcome info(QString detail) { return {Type::info, std::move(detail)}; }
        static CheckOutcome warn(QString detail) { return {Type::warn, std::move(detail)}; }
        static CheckOutcome fail(QString detail) { return {Type::fail, std::move(detail)}; }
        static CheckOutcome pass() { return {Type::pass, QString()}; }

        CheckSeverity severity() const;
        VerificationCheck check(VerificationCheck::Kind kind, const QString& label) const;

        bool operator==(const CheckOutcome&) const = default;
    };

    // The standard output of one tool run and its exit status; -1 when the
    // tool could not be started (or crashed).
    struct CapturedOutput {
        QString text;
        int status = -1;
        bool operator==(const CapturedOutput&) const = default;
    };

    // One stream that the packet checks and the hashes compare.
    struct KeptStream {
        QString outputSelector;
        QString sourceSelector;
        QString name;
        VerificationCheck::Kind countKind;
        VerificationCheck::Kind bytesKind;
        bool operator==(const KeptStream&) const = default;
    };

    using Progress = std::function<void(double)>;
    using Log = std::function<void(const QString&)>;

    SourceTargetVerifier();
    ~SourceTargetVerifier();
    SourceTargetVerifier(const SourceTargetVerifier&) = delete;
    SourceTargetVerifier& operator=(const SourceTargetVerifier&) = delete;

    // The fast tier. Never fails; either callback may be empty.
    QCoro::Task<QList<VerificationCheck>> runFastChecks(SourceTargetInput input,
                                                        Progress progress = {}, Log log = {});
    // The byte-exact tier: the fast checks, then "Byte-exact hash".
    QCoro::Task<SourceTargetResult> verify(SourceTargetInput input, Progress progress = {},
                                           Log log = {});
    QCoro::Task<VerificationCheck> byteExactHashCheck(SourceTargetInput input, Log log = {});

    // Runs a tool directly (no shell), standard output captured in a temporary file.
    QCoro::Task<CapturedOutput> runCapturingStdout(QString executable, QStringList arguments);

    // Probes; each answers its unknown value when ffprobe cannot be found.
    QCoro::Task<qint64> countPackets(QString file, QString stream);
    QCoro::Task<QList<qint64>> countPackets(QStringList files, QString stream);
    QCoro::Task<qint64> sumPacketBytes(QString file, QString stream);
    QCoro::Task<QList<qint64>> sumPacketBytes(QStringList files, QString stream);
    QCoro::Task<std::optional<qint64>> streamDurationMilliseconds(QString file, QString stream);
    struct TimecodeTag {
        std::optional<QString> tag;
        bool probeRan = false;
        bool operator==(const TimecodeTag&) const = default;
    };
    QCoro::Task<TimecodeTag> outputTimecodeTag(QString file);

    // Check steps.
    QCoro::Task<VerificationCheck> checkReadability(QString output, Log log = {});
    QCoro::Task<std::optional<VerificationCheck>> checkTimecodeWriteback(SourceTargetInput input,
                                                                         Log log = {});

    // Pure evaluators.
    static CheckOutcome evaluatePacketCounts(qint64 output, const QList<qint64>& sources);
    static CheckOutcome evaluatePacketBytes(qint64 output, const QList<qint64>& sources);
    static CheckOutcome evaluateDuration(qint64 output, const QList<qint64>& sources,
                                         qint64 shortest, double tolerance);
    static CheckOutcome evaluateCodecParameters(
        const std::vector<std::optional<StreamParameterGuard::SegmentStreamInfo>>& sources,
        const std::optional<StreamParameterGuard::SegmentStreamInfo>& output);
    static CheckOutcome evaluateTimecodeWriteback(const QString& assigned,
                                                  const std::optional<QString>& output);
    static CheckOutcome evaluateAVDrift(qint64 videoMs, qint64 audioMs, double tolerance);
    static std::optional<QList<qint64>> timecodeNumbers(const QString& text);
    static QString severitySymbol(const QList<VerificationCheck>& checks);

    // The kept streams and, for GoPro recordings, the telemetry check that
    // stands in for a telemetry stream that cannot be compared.
    struct StreamPlan {
        QList<KeptStream> kept;
        std::optional<VerificationCheck> telemetryCheck;
        bool operator==(const StreamPlan&) const = default;
    };
    static StreamPlan
    keptStreams(const SourceTargetInput& input,
                const std::optional<StreamParameterGuard::SegmentStreamInfo>& output,
                bool outputProbed);
    // One frame at the pieces' first known frame rate, 30 fps when none is known.
    static double frameTolerance(const SourceTargetInput& input);

    // Byte-exact helpers.
    struct MapArguments {
        QStringList source;
        QStringList output;
        bool operator==(const MapArguments&) const = default;
    };
    static MapArguments hashMapArguments(bool hasAudio, std::optional<qint64> sourceData,
                                         std::optional<qint64> outputData);
    static QStringList streamHashLines(const QString& text);
    static CheckOutcome compareStreamHashes(const QStringList& source, const QStringList& output);
    // The two ffmpeg argument lists of the hash runs, before the map arguments
    // are known: the source run reads the list file, the output run the file.
    static QStringList sourceHashArguments(const QString& listFile, const QStringList& maps);
    static QStringList outputHashArguments(const QString& output, const QStringList& maps);

    // The probe argument lists (the file's path is the last argument).
    static QStringList countPacketsArguments(const QString& stream, const QString& file);
    static QStringList sumPacketBytesArguments(const QString& stream, const QString& file);
    static QStringList streamDurationArguments(const QString& stream, const QString& file);
    static QStringList timecodeTagArguments(const QString& file);

    // The process a verification is running at the moment, if any.
    QProcess* currentProcess() const;

private:
    // "-v error -select_streams <stream> -show_entries <entries> -of csv=p=0 <file>".
    static QStringList streamEntryArguments(const QString& stream, const QString& entries,
                                            const QString& file);
    // Stream copy into ffmpeg's MD5 stream-hash muxer on standard output.
    static QStringList hashOutputArguments();
    // The standard output of an ffprobe run that exited 0; nothing when there
    // is no ffprobe or the run failed.
    QCoro::Task<std::optional<QString>> probeText(QStringList arguments);
    // One probe per file, one after the other, in order.
    using FileProbe = QCoro::Task<qint64> (SourceTargetVerifier::*)(QString, QString);
    QCoro::Task<QList<qint64>> eachFile(QStringList files, QString stream, FileProbe probe);

    // An optional "+" or "-" and ASCII digits that fit 64 bits; nothing else.
    static std::optional<qint64> readDecimal(const QString& text);
    // Spaces and tabs only, as the tools pad their csv lines.
    static QString trimBlanks(const QString& line);

    struct OutputProbe {
        std::optional<StreamParameterGuard::SegmentStreamInfo> info;
        bool ok = false;
    };
    QCoro::Task<OutputProbe> probeStreams(QString file);
    QCoro::Task<std::optional<qint64>> probeDuration(QString file);
    QCoro::Task<VerificationCheck> checkDuration(SourceTargetInput input, qint64* outputMs);
    QCoro::Task<VerificationCheck> checkAVDrift(SourceTargetInput input, qint64 outputMs,
                                                double tolerance);
    std::optional<QString> ffprobe() const;

    mutable QMutex m_cancelLock;
    QPointer<QProcess> m_currentProcess;
    bool m_isCancelling = false;
    BundledToolResolver m_toolResolver;
    FFmpegWrapper m_ffmpeg;
};
