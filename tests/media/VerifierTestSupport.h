#pragma once

#include "JoinTestSupport.h"
#include "Media/FFmpegWrapper.h"
#include "Media/SourceTargetVerifier.h"
#include "Media/StreamParameterGuard.h"
#include "MediaFixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace QuorvelTest {

// Joins the pieces with the real join into "out/<name>" on the card; the
// pieces need not belong to one recording.
inline QString joinForVerifier(MediaFixture& card, const QStringList& pieces, const QString& name,
                               std::optional<QString> timecode = std::nullopt,
                               bool telemetry = false) {
    const QString output = card.path(QStringLiteral("out/") + name);
    QDir().mkpath(QFileInfo(output).path());
    FFmpegWrapper ffmpeg;
    const bool joined = finish(ffmpeg.join(
                                   pieces, output, std::nullopt, timecode, telemetry, std::nullopt,
                                   true, [](double, const QString&) {}, [](const QString&) {}))
                            .ok();
    EXPECT_TRUE(joined) << name.toStdString();
    return output;
}

// What the queue hands the verifier for these pieces and this output.
inline SourceTargetVerifier::SourceTargetInput verifierInputFor(const QStringList& pieces,
                                                                const QString& output) {
    SourceTargetVerifier::SourceTargetInput input;
    input.sourceSegments = pieces;
    input.outputURL = output;
    for (const QString& piece : pieces) {
        const auto probed = StreamParameterGuard::probe(piece);
        input.sourceParams.push_back(probed.ok() ? std::optional(probed.value()) : std::nullopt);
    }
    input.hasAudio = input.sourceParams.front() && input.sourceParams.front()->audio;
    return input;
}

// Flips one byte in the middle of a packet of the output's stream ("v:0",
// "a:0"): the packet at `index`, or the middle packet when none is given.
// Every count and size still agrees; only the bytes differ.
inline void flipByteInPacket(const QString& output, const QString& stream,
                             std::optional<qsizetype> index = std::nullopt) {
    const QStringList packets =
        QString::fromUtf8(
            MediaFixture::runTool(MediaFixture::ffprobePath(),
                                  {"-v", "error", "-select_streams", stream, "-show_entries",
                                   "packet=pos,size", "-of", "csv=p=0", output}))
            .split('\n', Qt::SkipEmptyParts);
    ASSERT_GT(packets.size(), 20);
    // ffprobe prints the packet section's fields in its own order: size, pos.
    const QStringList packet = packets.at(index.value_or(packets.size() / 2)).split(',');
    const qint64 size = packet.at(0).toLongLong();
    ASSERT_GT(size, 4);
    const qint64 offset = packet.at(1).toLongLong() + size / 2;
    QFile file(output);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    file.seek(offset);
    char byte = 0;
    file.getChar(&byte);
    file.seek(offset);
    file.putChar(char(byte ^ 0x5A));
}

} // namespace QuorvelTest
