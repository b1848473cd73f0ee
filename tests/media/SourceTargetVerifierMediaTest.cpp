#include "Media/SourceTargetVerifier.h"

#include "Core/BundledToolResolver.h"
#include "JoinTestSupport.h"
#include "Media/FFmpegWrapper.h"
#include "Media/StreamParameterGuard.h"
#include "MediaFixture.h"
#include "ToolStandIn.h"
#include "VerifierTestSupport.h"

#include <QCoroTask>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// The verifier on real joins made by the join from generated clips, with the
// real ffprobe and ffmpeg.

namespace {

using QuorvelTest::ClipSpec;
using QuorvelTest::MediaFixture;
using Kind = VerificationCheck::Kind;
using Input = SourceTargetVerifier::SourceTargetInput;

// What a check must look like; the detail is a full-match pattern so that
// numbers the encoder decides can be left open while the wording is exact.
struct Expected {
    Kind kind;
    CheckSeverity severity;
    QString label;
    // Wrapped with anchoredPattern, so an empty pattern accepts only an empty detail.
    QString detailPattern;
};

// Checks the count first and, on a mismatch, prints every label and detail before stopping. It
// then compares each check with its expectation position by position, so order matters.
void expectChecks(const QList<VerificationCheck>& checks, const QList<Expected>& expected) {
    ASSERT_EQ(checks.size(), expected.size()) << [&] {
        QString all;
        for (const auto& c : checks) {
            all += c.label + QStringLiteral(": ") + c.detail + QLatin1Char('\n');
        }
        return all.toStdString();
    }();
    for (qsizetype i = 0; i < checks.size(); ++i) {
        const VerificationCheck& c = checks.at(i);
        const Expected& e = expected.at(i);
        EXPECT_EQ(c.label, e.label) << i;
        EXPECT_EQ(c.kind, e.kind) << c.label.toStdString();
        EXPECT_EQ(int(c.severity), int(e.severity)) << c.label.toStdString();
        const QRegularExpression pattern(QRegularExpression::anchoredPattern(e.detailPattern));
        EXPECT_TRUE(pattern.match(c.detail).hasMatch())
            << c.label.toStdString() << ": \"" << c.detail.toStdString() << "\" !~ "
            << e.detailPattern.toStdString();
    }
}

// A passing check built here must also have an empty detail, since its empty pattern is anchored.
Expected pass(Kind kind, const QString& label) {
    return {kind, CheckSeverity::pass, label, QString()};
}

// Every verification temporary lands in a private temporary folder, so the
// tests can see that none is left behind.
class VerifierOnJoins : public ::testing::Test {
protected:
    // The clip cache is made once per process; it must not live in a private
    // temporary folder that one test removes.
    static void SetUpTestSuite() { MediaFixture::cachedClip(ClipSpec{}, QStringLiteral("mp4")); }
    // Runs after every test, while the private temporary folder still exists, and fails the test
    // if any quorvel- entry remains there.
    void TearDown() override { EXPECT_EQ(leftovers(), QStringList()); }

    // The verifier's own temporaries ("quorvel-verify-…") and the join's.
    QStringList leftovers() const {
        // Only names starting with quorvel- count; other files in the folder are ignored.
        return m_tmp.entries().filter(QRegularExpression("^quorvel-"));
    }

    // Three pieces of one recording, each with its own picture.
    QStringList makePieces(const QString& stem = QStringLiteral("DJI_000")) {
        QStringList pieces;
        const QStringList patterns{QStringLiteral("testsrc"), QStringLiteral("testsrc2"),
                                   QStringLiteral("smptebars")};
        // Names count from 1, so the default stem gives DJI_0001.MP4 to DJI_0003.MP4 under DCIM.
        for (int i = 0; i < patterns.size(); ++i) {
            ClipSpec spec;
            spec.audio = true;
            spec.pattern = patterns.at(i);
            pieces << m_card.makeClip(QStringLiteral("DCIM/%1%2.MP4").arg(stem).arg(i + 1), spec);
        }
        return pieces;
    }

    // Forwards to the shared helper. A given timecode is written into the join, and telemetry set
    // to true keeps the data stream, as the GoPro test shows.
    QString join(const QStringList& pieces, const QString& name,
                 std::optional<QString> timecode = std::nullopt, bool telemetry = false) {
        return QuorvelTest::joinForVerifier(m_card, pieces, name, timecode, telemetry);
    }

    static Input inputFor(const QStringList& pieces, const QString& output) {
        return QuorvelTest::verifierInputFor(pieces, output);
    }

    QuorvelTest::MediaFixture m_card;
    SourceTargetVerifier m_verifier;
    QStringList m_log;
    QList<double> m_progress;
    // Each returned callback appends to fixture state, so values gathered in one call remain until
    // the test clears them.
    SourceTargetVerifier::Progress progress() {
        return [this](double value) {
            m_progress.append(value);
        };
    }
    SourceTargetVerifier::Log log() {
        return [this](const QString& line) {
            m_log.append(line);
        };
    }

private:
    // Private, so tests reach the folder only through leftovers().
    QuorvelTest::PrivateSystemTemp m_tmp;
};

// Duration detail when the output is within one frame of the sources: any signed whole-millisecond
// delta is accepted.
const QString kAnyDelta = QStringLiteral("Δ -?\\d+ms \\(within ±1 frame\\)");

// The fast tier yields eight checks and the hash makes nine, with Duration at info rather than
// pass. The log gives the fast summary, then the hashing notice and its result. Progress arrives
// as five values, the second midway between 0.04 and 0.32, ending at 1.0.
TEST_F(VerifierOnJoins, AnHonestJoinPassesEveryCheckAndTheByteExactHash) {
    const QStringList pieces = makePieces();
    const Input input = inputFor(pieces, join(pieces, QStringLiteral("joined.MP4")));

    const SourceTargetResult result = QCoro::waitFor(m_verifier.verify(input, progress(), log()));

    EXPECT_EQ(result.tier, SourceTargetResult::Tier::thorough);
    expectChecks(result.checks, {pass(Kind::readability, "Readability"),
                                 pass(Kind::packetCount, "Packet count (video)"),
                                 pass(Kind::packetBytes, "Packet bytes (video)"),
                                 pass(Kind::packetCount, "Packet count (audio)"),
                                 pass(Kind::packetBytes, "Packet bytes (audio)"),
                                 {Kind::duration, CheckSeverity::info, "Duration", kAnyDelta},
                                 pass(Kind::codecParams, "Codec parameters"),
                                 pass(Kind::avDrift, "A/V drift"),
                                 pass(Kind::hashMatch, "Byte-exact hash")});
    EXPECT_EQ(m_log, (QStringList{"Fast verify: 8 checks, worst = ✓",
                                  "Hashing kept streams end-to-end (byte-exact)…", "Hash: match"}));
    const QList<double> expectedProgress{0.04, 0.04 + 0.28 / 2, 0.32, 0.45, 1.0};
    ASSERT_EQ(m_progress.size(), expectedProgress.size());
    for (qsizetype i = 0; i < m_progress.size(); ++i) {
        EXPECT_NEAR(m_progress.at(i), expectedProgress.at(i), 1e-9);
    }
    // The result records a non-negative duration and a UTC verification time.
    EXPECT_GE(result.duration, 0.0);
    EXPECT_EQ(result.verifiedAt.timeSpec(), Qt::UTC);
}

// A missing output fails the readability gate and nothing else runs. The fast tier returns that
// single check after one progress report of 0.1. verify returns the same list, still tagged
// thorough, reports only 0.04 and then 1.0, and logs nothing.
TEST_F(VerifierOnJoins, AMissingOutputStopsAtTheReadabilityGate) {
    const QStringList pieces = makePieces();
    const Input input = inputFor(pieces, m_card.path("out/never-joined.MP4"));

    const auto fast = QCoro::waitFor(m_verifier.runFastChecks(input, progress(), log()));
    expectChecks(fast, {{Kind::readability, CheckSeverity::fail, "Readability",
                         "output unavailable — never-joined\\.MP4"}});
    EXPECT_EQ(m_progress, QList<double>{0.1});
    EXPECT_TRUE(m_log.isEmpty());

    m_progress.clear();
    const SourceTargetResult thorough = QCoro::waitFor(m_verifier.verify(input, progress(), log()));
    EXPECT_EQ(thorough.tier, SourceTargetResult::Tier::thorough);
    EXPECT_EQ(thorough.checks, fast);
    ASSERT_EQ(m_progress.size(), 2);
    EXPECT_NEAR(m_progress.at(0), 0.04, 1e-9);
    EXPECT_EQ(m_progress.at(1), 1.0);
    EXPECT_TRUE(m_log.isEmpty());
}

// Joining two of the three pieces leaves 60 of 90 video packets and an output between 900 and 999
// ms short. Duration fails as a missing trailing segment, codec parameters and A/V drift still
// pass, and the hash names stream 0.
TEST_F(VerifierOnJoins, AnOutputMissingItsLastPieceFailsCountsDurationAndHash) {
    const QStringList pieces = makePieces();
    const Input input = inputFor(pieces, join(pieces.mid(0, 2), QStringLiteral("short.MP4")));

    const SourceTargetResult result = QCoro::waitFor(m_verifier.verify(input, {}, log()));

    const QString bytes = QStringLiteral("output \\d+ bytes vs \\d+ across 3 source\\(s\\)");
    expectChecks(result.checks,
                 {pass(Kind::readability, "Readability"),
                  {Kind::packetCount, CheckSeverity::fail, "Packet count (video)",
                   "output 60 packets vs 90 across 3 source\\(s\\)"},
                  {Kind::packetBytes, CheckSeverity::fail, "Packet bytes (video)", bytes},
                  {Kind::packetCount, CheckSeverity::fail, "Packet count (audio)",
                   "output \\d+ packets vs \\d+ across 3 source\\(s\\)"},
                  {Kind::packetBytes, CheckSeverity::fail, "Packet bytes (audio)", bytes},
                  {Kind::duration, CheckSeverity::fail, "Duration",
                   "output is 9\\d\\dms short — missing trailing segment"},
                  pass(Kind::codecParams, "Codec parameters"),
                  pass(Kind::avDrift, "A/V drift"),
                  {Kind::hashMatch, CheckSeverity::fail, "Byte-exact hash",
                   "stream 0 hash differs \\(source ≠ output\\)"}});
    // The fast summary marks a failure as the worst severity, and the hash detail is logged after
    // "Hash: ".
    EXPECT_TRUE(m_log.contains("Fast verify: 8 checks, worst = ✗"));
    EXPECT_TRUE(m_log.contains("Hash: stream 0 hash differs (source ≠ output)"));
}

// Cutting the file to six tenths of its size, by integer arithmetic, leaves fewer readable video
// packets, matched as 0 to 89 against 90. Every packet check and the hash then fail.
TEST_F(VerifierOnJoins, ATruncatedOutputFailsThePacketChecksAndTheHash) {
    const QStringList pieces = makePieces();
    const QString output = join(pieces, QStringLiteral("cut.MP4"));
    QFile file(output);
    ASSERT_TRUE(file.resize(file.size() * 6 / 10));

    const SourceTargetResult result = QCoro::waitFor(m_verifier.verify(inputFor(pieces, output)));

    // The index at the front still promises the whole length.
    expectChecks(result.checks, {pass(Kind::readability, "Readability"),
                                 {Kind::packetCount, CheckSeverity::fail, "Packet count (video)",
                                  "output [1-8]?\\d packets vs 90 across 3 source\\(s\\)"},
                                 {Kind::packetBytes, CheckSeverity::fail, "Packet bytes (video)",
                                  "output \\d+ bytes vs \\d+ across 3 source\\(s\\)"},
                                 {Kind::packetCount, CheckSeverity::fail, "Packet count (audio)",
                                  "output \\d+ packets vs \\d+ across 3 source\\(s\\)"},
                                 {Kind::packetBytes, CheckSeverity::fail, "Packet bytes (audio)",
                                  "output \\d+ bytes vs \\d+ across 3 source\\(s\\)"},
                                 {Kind::duration, CheckSeverity::info, "Duration", kAnyDelta},
                                 pass(Kind::codecParams, "Codec parameters"),
                                 pass(Kind::avDrift, "A/V drift"),
                                 {Kind::hashMatch, CheckSeverity::fail, "Byte-exact hash",
                                  "stream 0 hash differs \\(source ≠ output\\)"}});
}

// One byte flipped in the middle of a video packet: every count and size
// still agrees; only the hash sees it.
TEST_F(VerifierOnJoins, AChangedVideoPacketIsCaughtOnlyByTheHash) {
    const QStringList pieces = makePieces();
    const QString output = join(pieces, QStringLiteral("changed.MP4"));
    QuorvelTest::flipByteInPacket(output, "v:0", 45);

    const SourceTargetResult result = QCoro::waitFor(m_verifier.verify(inputFor(pieces, output)));
    ASSERT_EQ(result.checks.size(), 9);
    // Indexes 0 to 7 are the fast checks; the hash is always last.
    for (qsizetype i = 0; i < 8; ++i) {
        EXPECT_LE(int(result.checks.at(i).severity), int(CheckSeverity::info))
            << result.checks.at(i).label.toStdString();
    }
    EXPECT_EQ(result.checks.last(),
              (VerificationCheck{Kind::hashMatch, CheckSeverity::fail, "Byte-exact hash",
                                 "stream 0 hash differs (source ≠ output)"}));
}

// The joined output holds a different third clip from the one listed in the input's sources, so
// stream 0's hash differs.
TEST_F(VerifierOnJoins, APieceFromAnotherRecordingFailsTheHash) {
    const QStringList pieces = makePieces();
    ClipSpec other;
    other.audio = true;
    other.pattern = QStringLiteral("smptehdbars");
    QStringList swapped = pieces;
    swapped[2] = m_card.makeClip(QStringLiteral("DCIM/DJI_0009.MP4"), other);
    const Input input = inputFor(pieces, join(swapped, QStringLiteral("mixed.MP4")));

    const VerificationCheck hash = QCoro::waitFor(m_verifier.byteExactHashCheck(input, log()));
    EXPECT_EQ(hash, (VerificationCheck{Kind::hashMatch, CheckSeverity::fail, "Byte-exact hash",
                                       "stream 0 hash differs (source ≠ output)"}));
}

// The written 01:00:00:00 matches an applied value that differs only in its last separator. A
// one-frame difference fails with both values in the detail, and each outcome is logged in turn.
TEST_F(VerifierOnJoins, TheWrittenTimecodeIsReadBackFromTheOutput) {
    const QStringList pieces = makePieces();
    Input input = inputFor(pieces, join(pieces, QStringLiteral("tc.MP4"), "01:00:00:00"));

    input.appliedTimecode = QStringLiteral("01:00:00;00");
    auto check = QCoro::waitFor(m_verifier.checkTimecodeWriteback(input, log()));
    EXPECT_EQ(check, (VerificationCheck{Kind::timecodeWriteback, CheckSeverity::pass,
                                        "Timecode write-back", ""}));

    input.appliedTimecode = QStringLiteral("01:00:00:01");
    check = QCoro::waitFor(m_verifier.checkTimecodeWriteback(input, log()));
    EXPECT_EQ(check, (VerificationCheck{Kind::timecodeWriteback, CheckSeverity::fail,
                                        "Timecode write-back",
                                        "output tmcd 01:00:00:00 ≠ assigned 01:00:00:01"}));
    EXPECT_EQ(m_log, (QStringList{"Timecode write-back: match",
                                  "Timecode write-back: output tmcd 01:00:00:00 ≠ assigned "
                                  "01:00:00:01"}));

    // Without a written timecode the check says so.
    input.outputURL = join(pieces, QStringLiteral("no-tc.MP4"));
    // With an empty log callback the check is still returned, as an optional present even when no
    // tmcd track exists.
    check = QCoro::waitFor(m_verifier.checkTimecodeWriteback(input, {}));
    ASSERT_TRUE(check);
    EXPECT_EQ(check->detail,
              QStringLiteral("output has no tmcd track — assigned 01:00:00:01 was not written"));
}

// Two copies of one real GoPro recording are joined with telemetry kept, which adds packet count
// and bytes checks for telemetry, as gpmdParity, at positions 5 and 6. Joined without telemetry,
// these become one failing Telemetry check, leaving ten checks.
TEST_F(VerifierOnJoins, GoProTelemetryIsComparedWhenKeptAndReportedWhenDropped) {
    const QStringList pieces{
        m_card.copySharedMedia("GX010001-real.MP4", "DCIM/100GOPRO/GX010001.MP4"),
        m_card.copySharedMedia("GX010001-real.MP4", "DCIM/100GOPRO/GX020001.MP4")};
    Input input = inputFor(pieces, join(pieces, QStringLiteral("kept.MP4"), std::nullopt, true));
    input.isGoProFamily = true;
    input.sourceGpmdIndex = 3;

    SourceTargetResult result = QCoro::waitFor(m_verifier.verify(input));
    QStringList labels;
    for (const auto& c : result.checks) {
        labels << c.label;
        EXPECT_LE(int(c.severity), int(CheckSeverity::info)) << c.label.toStdString();
    }
    EXPECT_EQ(labels,
              (QStringList{"Readability", "Packet count (video)", "Packet bytes (video)",
                           "Packet count (audio)", "Packet bytes (audio)",
                           "Packet count (telemetry)", "Packet bytes (telemetry)", "Duration",
                           "Codec parameters", "A/V drift", "Byte-exact hash"}));
    EXPECT_EQ(result.checks.at(5).kind, Kind::gpmdParity);
    EXPECT_EQ(result.checks.at(6).kind, Kind::gpmdParity);

    input.outputURL = join(pieces, QStringLiteral("dropped.MP4"));
    result = QCoro::waitFor(m_verifier.verify(input));
    ASSERT_EQ(result.checks.size(), 10);
    EXPECT_EQ(result.checks.at(5),
              (VerificationCheck{Kind::gpmdParity, CheckSeverity::fail, "Telemetry (gpmd)",
                                 "output has no gpmd stream — telemetry was dropped by the join"}));
    // Video and audio still hash alike.
    EXPECT_EQ(result.checks.last().severity, CheckSeverity::pass);
}

// The shell prints the target of its own stdout and that file's mode, then exits 7. This shows
// stdout goes to a file named quorvel-verify-stdout- followed by 36 characters, readable and
// writable by the owner only. The file is removed before the call returns, and the exit status is
// passed back.
TEST_F(VerifierOnJoins, ToolOutputIsCapturedInAPrivateFileThatIsRemoved) {
    const auto run = QCoro::waitFor(m_verifier.runCapturingStdout(
        "/bin/sh", {"-c", "readlink /proc/self/fd/1; stat -L -c %a /proc/self/fd/1; exit 7"}));
    EXPECT_EQ(run.status, 7);
    const QStringList lines = run.text.split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(QFileInfo(lines.at(0)).fileName().startsWith("quorvel-verify-stdout-"))
        << lines.at(0).toStdString();
    EXPECT_EQ(QFileInfo(lines.at(0)).fileName().size(),
              QStringLiteral("quorvel-verify-stdout-").size() + 36);
    EXPECT_EQ(lines.at(1), "600");
    EXPECT_FALSE(QFileInfo::exists(lines.at(0)));

    // A tool that cannot be started gives empty text and status -1, and no process stays tracked.
    const auto missing =
        QCoro::waitFor(m_verifier.runCapturingStdout(m_card.path("no-such-tool"), {}));
    EXPECT_EQ(missing, (SourceTargetVerifier::CapturedOutput{QString(), -1}));
    EXPECT_TRUE(m_verifier.currentProcesses().isEmpty());
}

// ffmpeg failures the real tool will not give on demand, from a stand-in.
TEST_F(VerifierOnJoins, AHashRunThatFailsOrPrintsNothingFailsTheCheck) {
    const QStringList pieces = makePieces();
    const Input input = inputFor(pieces, join(pieces, QStringLiteral("joined.MP4")));
    struct Case {
        const char* script;
        const char* detail;
    };
    const Case cases[] = {
        {"exit 3", "source hash failed (exit 3)"},
        {"case \"$*\" in *concat*) exec /usr/bin/ffmpeg \"$@\";; esac; exit 4",
         "output hash failed (exit 4)"},
        {"exit 0", "no hash output (could not hash one side)"},
        {"kill -9 $$", "source hash failed (exit -1)"},
    };
    // Each case writes a shell script as Helpers/ffmpeg in a temporary application folder and
    // points the bundled-tool resolver there for the loop body. The second script runs the real
    // ffmpeg only when its arguments contain concat, so the source side succeeds and the output
    // side fails with 4. A killed run is reported as exit -1.
    for (const Case& c : cases) {
        QTemporaryDir app;
        QDir().mkpath(app.filePath("Helpers"));
        QFile tool(app.filePath("Helpers/ffmpeg"));
        ASSERT_TRUE(tool.open(QIODevice::WriteOnly));
        tool.write(QByteArray("#!/bin/sh\n") + c.script + "\n");
        tool.close();
        tool.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        BundledToolResolver::ScopedApplicationDirectory helpers(app.path());

        m_log.clear();
        const VerificationCheck hash = QCoro::waitFor(m_verifier.byteExactHashCheck(input, log()));
        EXPECT_EQ(hash, (VerificationCheck{Kind::hashMatch, CheckSeverity::fail, "Byte-exact hash",
                                           c.detail}));
        // Failures leave nothing in the log and no temporaries behind, case by case.
        EXPECT_TRUE(m_log.isEmpty()) << c.script;
        EXPECT_EQ(leftovers(), QStringList()) << c.script;
    }
}

} // namespace

namespace {

// Stands in for ffprobe and notes every run's arguments before running the real one.
QByteArray recordingProbe(const QString& logFile) {
    // %1 becomes the log path inside single quotes. Every run appends its joined arguments as one
    // line, then execs the real ffprobe with the same arguments.
    return QStringLiteral("printf '%s\\n' \"$*\" >> '%1'\nexec /usr/bin/ffprobe \"$@\"\n")
        .arg(logFile)
        .toUtf8();
}

} // namespace

// With a timecode applied, the fast tier grows to nine checks. Yet the recorded runs show one
// ffprobe run per file, each the packet-reading one, covering the three pieces and the output.
TEST_F(VerifierOnJoins, TheFastTierReadsEachFileOnceSideBySide) {
    const QStringList pieces = makePieces();
    Input input = inputFor(pieces, join(pieces, QStringLiteral("joined.MP4")));
    input.appliedTimecode = QStringLiteral("00:00:00:00");
    const QString runs = m_card.path(QStringLiteral("runs.txt"));
    QuorvelTest::ToolStandIn probe(QStringLiteral("ffprobe"), recordingProbe(runs));

    const QList<VerificationCheck> checks = QCoro::waitFor(m_verifier.runFastChecks(input));
    EXPECT_EQ(checks.size(), 9);

    QFile file(runs);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QStringList lines =
        QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // One run per file, every one of them the packet-reading run, and nothing else.
    QStringList files;
    for (const QString& line : lines) {
        EXPECT_TRUE(line.contains(QStringLiteral("-show_entries packet=stream_index,size")))
            << line.toStdString();
        // The last space-separated word of each line is taken as the file path, so this relies on
        // paths without spaces.
        files << line.section(QLatin1Char(' '), -1);
    }
    files.sort();
    QStringList expected = pieces;
    expected << input.outputURL;
    expected.sort();
    EXPECT_EQ(files, expected);
}

// What one packet-reading run says, as ffprobe prints it: packets interleaved,
// sizes as text, an AAC priming packet with its side data, a telemetry stream.
TEST(FileMeasure, CountsEveryStreamFromTheOnePacketList) {
    const QByteArray json = R"({
        "packets": [
            { "stream_index": 2, "size": "4" },
            { "stream_index": 0, "size": "2819" },
            { "stream_index": 1, "size": "258", "side_data_list": [ {  } ] },
            { "stream_index": 0, "size": "432" },
            { "stream_index": 3, "size": "100" },
            { "stream_index": 1, "size": "146" },
            { "stream_index": 0, "size": "262" },
            { "stream_index": 3, "size": "120" }
        ],
        "streams": [
            { "index": 0, "codec_type": "video", "codec_name": "h264", "duration": "1.001000" },
            { "index": 1, "codec_type": "audio", "codec_name": "aac", "duration": "0.9995" },
            { "index": 2, "codec_type": "data", "codec_tag_string": "tmcd",
              "tags": { "timecode": " \t" } },
            { "index": 3, "codec_type": "data", "codec_tag_string": "gpmd",
              "tags": { "timecode": "01:02:03:04" } },
            { "index": 4, "codec_type": "audio", "codec_name": "aac" }
        ],
        "format": { "duration": "1.0015" }
    })";
    using Measure = SourceTargetVerifier::FileMeasure;
    // A zero exit code with this JSON gives a measure marked read.
    const Measure measure = Measure::fromOutput(0, json, QStringLiteral("A.MP4"));
    ASSERT_TRUE(measure.read);
    struct Case {
        const char* selector;
        qint64 count;
        qint64 bytes;
    };
    // v:0 sums stream 0's three packets, 2819 + 432 + 262 = 3513 bytes, however the packets are
    // interleaved.
    const Case cases[] = {
        {"v:0", 3, 2819 + 432 + 262},
        {"a:0", 2, 258 + 146}, // the first audio stream, side data or not
        {"3", 2, 220},         // an absolute index
        {"4", 0, -1},          // there, but without a packet
        {"7", -1, -1},         // not there
        {"s:0", -1, -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(measure.packetCount(c.selector), c.count) << c.selector;
        EXPECT_EQ(measure.packetBytes(c.selector), c.bytes) << c.selector;
    }
    EXPECT_EQ(measure.durationMilliseconds, 1002); // halves away from zero
    // The first audio stream's 0.9995 s is 999.5 ms and rounds to 1000. Stream 4 has no duration
    // field, so none is given.
    EXPECT_EQ(measure.streamDurationMilliseconds("a:0"), 1000);
    EXPECT_EQ(measure.streamDurationMilliseconds("4"), std::nullopt);
    // The tag read is stream 3's 01:02:03:04 with probeRan set, not the whitespace-only one on the
    // tmcd stream.
    EXPECT_EQ(measure.timecodeTag(),
              (SourceTargetVerifier::TimecodeTag{QStringLiteral("01:02:03:04"), true}));
    ASSERT_TRUE(measure.info);
    // The data stream reported is index 3, the gpmd one, not the tmcd stream at 2.
    EXPECT_EQ(measure.info->dataStreamIndex, 3);

    // A failed run or an unreadable document knows nothing.
    for (const Measure& unknown :
         {Measure::fromOutput(1, json, "A.MP4"), Measure::fromOutput(0, "{\"packets\": [", "A.MP4"),
          Measure::fromOutput(0, R"({"packets":[{"stream_index":0,"size":"x"}],
                                    "streams":[{"index":0,"codec_type":"video"}]})",
                              "A.MP4")}) {
        EXPECT_EQ(unknown.packetCount("v:0"), -1);
        EXPECT_EQ(unknown.packetBytes("v:0"), -1);
        EXPECT_EQ(unknown.durationMilliseconds, std::nullopt);
        EXPECT_FALSE(unknown.timecodeTag().probeRan);
        EXPECT_FALSE(unknown.info);
    }
}
