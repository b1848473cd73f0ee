#pragma once

#include "Core/BundledToolResolver.h"
#include "Core/SegmentStreamInfo.h"
#include "Core/SourceTargetResult.h"
#include "Core/VerificationCheck.h"
#include "Media/FFmpegWrapper.h"
#include "Media/ToolRun.h"

#include <QCoroTask>
#include <QList>
#include <QMutex>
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
// The fast tier reads each file once: one ffprobe run per file lists every
// packet (stream and size) with the streams and the format, and every number
// the checks compare comes from those runs. The files are read side by side
// (ToolRun::maxConcurrentRuns at once), and so are the two hash runs. Tool
// output goes to an owner-only temporary file that is read once the tool has
// ended and then removed; standard error goes to the null device. Tools run on
// ToolRun's threads, so the coroutines stay on the caller's thread, which must
// run an event loop, and never block it.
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

    struct TimecodeTag {
        std::optional<QString> tag;
        bool probeRan = false;
        bool operator==(const TimecodeTag&) const = default;
    };
    // Answers "did not run" when ffprobe cannot be found.
    QCoro::Task<TimecodeTag> outputTimecodeTag(QString file);

    // What one packet-reading ffprobe run (measureArguments) tells about one
    // file. Every number is unknown (-1 or absent) when the run failed or its
    // output could not be read.
    struct FileMeasure {
        // The run's exit status; -1 when it could not start or crashed.
        int status = -1;
        bool read = false; // exited 0 and printed a readable document
        struct Stream {
            qint64 index = -1;
            QString codecType;
            std::optional<qint64> durationMilliseconds;
            std::optional<QString> timecode;
            qint64 packets = 0;
            qint64 packetBytes = 0;
            bool operator==(const Stream&) const = default;
        };
        QList<Stream> streams;
        std::optional<qint64> durationMilliseconds; // the container's
        // The stream facts, as StreamParameterGuard::probe reads them.
        std::optional<StreamParameterGuard::SegmentStreamInfo> info;

        static FileMeasure fromOutput(int status, const QByteArray& json, const QString& fileName);
        // The stream an ffprobe stream specifier picks: "v:0" the first video
        // stream, "a:0" the first audio stream, a bare number an absolute index.
        const Stream* select(const QString& selector) const;
        // As the per-stream probes count: -1 when the stream is not there;
        // bytes are -1 also when the stream has no packet.
        qint64 packetCount(const QString& selector) const;
        qint64 packetBytes(const QString& selector) const;
        std::optional<qint64> streamDurationMilliseconds(const QString& selector) const;
        // The first stream timecode tag that is not blank; probeRan is `read`.
        TimecodeTag timecodeTag() const;

        bool operator==(const FileMeasure&) const = default;
    };
    // Reads every packet once ("-show_entries packet=stream_index,size") and
    // prints the streams and the format beside them, as compact JSON.
    static QStringList measureArguments(const QString& file);
    // One such run per file, side by side; the measures in the files' order,
    // each unknown when there is no ffprobe.
    QCoro::Task<QList<FileMeasure>> measureFiles(QStringList files);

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
    static QStringList timecodeTagArguments(const QString& file);

    // The process ids of the tools a verification is running at the moment.
    QList<qint64> currentProcesses() const;

private:
    // Stream copy into ffmpeg's MD5 stream-hash muxer on standard output.
    static QStringList hashOutputArguments();
    // A run of the tool with standard output into a private file, its process
    // id listed in currentProcesses() while it runs.
    ToolRun::Request capturingRequest(const QString& executable, const QStringList& arguments);
    void forgetProcesses(const QList<ToolRun::Outcome>& outcomes);
    static CapturedOutput captured(const ToolRun::Outcome& outcome);
    // The measures of the output and of every piece (in piece order), read side by side.
    struct Measures {
        FileMeasure output;
        QList<FileMeasure> sources;
    };
    static VerificationCheck readabilityVerdict(int status, const Log& log);
    static VerificationCheck timecodeVerdict(const QString& applied, const TimecodeTag& tag,
                                             const Log& log);

    // An optional "+" or "-" and ASCII digits that fit 64 bits; nothing else.
    static std::optional<qint64> readDecimal(const QString& text);
    // Spaces and tabs only, as the tools pad their csv lines.
    static QString trimBlanks(const QString& line);

    struct OutputProbe {
        std::optional<StreamParameterGuard::SegmentStreamInfo> info;
        bool ok = false;
    };
    QCoro::Task<OutputProbe> probeStreams(QString file);
    static VerificationCheck durationCheck(const Measures& measures, double tolerance);
    static VerificationCheck driftCheck(const FileMeasure& output, double tolerance);
    std::optional<QString> ffprobe() const;

    mutable QMutex m_cancelLock;
    QList<qint64> m_currentProcesses;
    bool m_isCancelling = false;
    BundledToolResolver m_toolResolver;
    FFmpegWrapper m_ffmpeg;
};
