/*
 * Builds short clips under DCIM with distinct test patterns and joins them through the shared
 * verifier support. Each test plants a fault and runs the fast checks, the packet measures or the
 * byte-exact hash on it. Checks are looked up by label, so the tests do not depend on their order.
 */
#include "Media/SourceTargetVerifier.h"

#include "VerifierTestSupport.h"

#include <QCoroTask>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

// Faults a dishonest or incomplete join could hide behind, each planted in real
// media made by the real ffmpeg, and the check that must catch it.

namespace {

using QuorvelTest::ClipSpec;
using QuorvelTest::MediaFixture;
using Kind = VerificationCheck::Kind;
using Input = SourceTargetVerifier::SourceTargetInput;

class VerifierFaults : public ::testing::Test {
protected:
    // The pattern gives each piece its own picture, so repeating or swapping pieces changes the
    // joined bytes; audio is on unless asked otherwise.
    QString piece(const QString& name, double seconds, const QString& pattern, bool audio = true) {
        ClipSpec spec;
        spec.seconds = seconds;
        spec.audio = audio;
        spec.pattern = pattern;
        return m_card.makeClip(QStringLiteral("DCIM/") + name, spec);
    }

    QString join(const QStringList& pieces, const QString& name) {
        return QuorvelTest::joinForVerifier(m_card, pieces, name);
    }

    static Input inputFor(const QStringList& pieces, const QString& output) {
        return QuorvelTest::verifierInputFor(pieces, output);
    }

    // Returns the first check with this label. When none has it, the test is marked failed and the
    // caller goes on with a default-constructed check.
    static VerificationCheck checkLabelled(const QList<VerificationCheck>& checks,
                                           const QString& label) {
        for (const VerificationCheck& check : checks) {
            if (check.label == label) {
                return check;
            }
        }
        ADD_FAILURE() << "no check " << label.toStdString();
        return {};
    }

    MediaFixture m_card;
    SourceTargetVerifier m_verifier;
};

} // namespace

// Two one-second sources give 60 video packets, 30 each, so repeating the first piece yields 90.
// The byte totals and the audio count and bytes all disagree as well.
TEST_F(VerifierFaults, APieceJoinedTwiceFailsEveryPacketCheck) {
    const QStringList pieces{piece("DJI_0001.MP4", 1.0, "testsrc"),
                             piece("DJI_0002.MP4", 1.0, "testsrc2")};
    const QString output = join({pieces[0], pieces[0], pieces[1]}, "doubled.MP4");

    const auto checks = QCoro::waitFor(m_verifier.runFastChecks(inputFor(pieces, output)));

    const VerificationCheck videoCount = checkLabelled(checks, "Packet count (video)");
    EXPECT_EQ(videoCount.severity, CheckSeverity::fail);
    EXPECT_EQ(videoCount.detail, "output 90 packets vs 60 across 2 source(s)");
    for (const char* label :
         {"Packet bytes (video)", "Packet count (audio)", "Packet bytes (audio)"}) {
        EXPECT_EQ(checkLabelled(checks, label).severity, CheckSeverity::fail) << label;
    }
}

TEST_F(VerifierFaults, UnevenPiecesWithTheShortTailMissingFailAsAMissingSegment) {
    // The tail is the shortest piece: measured against the long piece the
    // shortfall would pass for drift.
    const QStringList pieces{piece("DJI_0001.MP4", 3.0, "testsrc"),
                             piece("DJI_0002.MP4", 1.0, "testsrc2")};
    // Only the 3-second piece is joined. The duration check must report the roughly 1000 ms
    // shortfall, matched as 900 to 1099 ms, as a missing trailing segment.
    const QString output = join({pieces[0]}, "no-tail.MP4");

    const auto checks = QCoro::waitFor(m_verifier.runFastChecks(inputFor(pieces, output)));

    const VerificationCheck duration = checkLabelled(checks, "Duration");
    EXPECT_EQ(duration.severity, CheckSeverity::fail);
    EXPECT_TRUE(QRegularExpression(
                    QStringLiteral("^output is (9\\d\\d|10\\d\\d)ms short — missing trailing "
                                   "segment$"))
                    .match(duration.detail)
                    .hasMatch())
        << duration.detail.toStdString();
}

// For the silent piece, both the audio packet count and the byte total are -1, which keeps an
// absent stream apart from one with zero packets.
TEST_F(VerifierFaults, AStreamAbsentFromAPieceIsUnknownNotZero) {
    const QStringList pieces{piece("DJI_0001.MP4", 1.0, "testsrc"),
                             piece("DJI_0002.MP4", 1.0, "testsrc2", false)};
    const QList<SourceTargetVerifier::FileMeasure> measures =
        QCoro::waitFor(m_verifier.measureFiles(pieces));
    ASSERT_EQ(measures.size(), 2);
    EXPECT_GT(measures[0].packetCount("a:0"), 0);
    EXPECT_EQ(measures[1].packetCount("a:0"), -1);
    EXPECT_GT(measures[0].packetBytes("a:0"), 0);
    EXPECT_EQ(measures[1].packetBytes("a:0"), -1);
}

// One byte flipped inside an audio packet: the counts and sizes still agree,
// and the hash must name the audio stream.
TEST_F(VerifierFaults, AFlippedByteInAnAudioPacketFailsTheAudioHash) {
    const QStringList pieces{piece("DJI_0001.MP4", 1.0, "testsrc"),
                             piece("DJI_0002.MP4", 1.0, "testsrc2")};
    const QString output = join(pieces, "changed-audio.MP4");
    QuorvelTest::flipByteInPacket(output, "a:0");

    // The hash check runs on its own first and names stream 1, the audio stream in these clips.
    const VerificationCheck hash =
        QCoro::waitFor(m_verifier.byteExactHashCheck(inputFor(pieces, output)));
    EXPECT_EQ(hash, (VerificationCheck{Kind::hashMatch, CheckSeverity::fail, "Byte-exact hash",
                                       "stream 1 hash differs (source ≠ output)"}));
    const auto checks = QCoro::waitFor(m_verifier.runFastChecks(inputFor(pieces, output)));
    for (const VerificationCheck& check : checks) {
        // Severities are compared as integers: at most info means pass or info, so no fast check
        // fails on the flipped byte.
        EXPECT_LE(int(check.severity), int(CheckSeverity::info)) << check.label.toStdString();
    }
}
