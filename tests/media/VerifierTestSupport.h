#pragma once

#include "JoinTestSupport.h"
#include "Media/FFmpegWrapper.h"
#include "Media/SourceTargetVerifier.h"
#include "Media/StreamParameterGuard.h"
#include "MediaFixture.h"

#include <QDir>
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

} // namespace QuorvelTest
