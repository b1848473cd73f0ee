/*
 * Checks the test fixture itself. makeClip must write a real, probeable clip with the requested
 * audio and timecode streams, and copySharedMedia must place a writable copy of a real camera file
 * on the card.
 */
#include "MediaFixture.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

using QuorvelTest::ClipSpec;
using QuorvelTest::MediaFixture;

TEST(MediaFixture, MakesRealClipsUnderCameraNames) {
    MediaFixture card;
    ClipSpec spec;
    spec.audio = true;
    spec.timecode = QStringLiteral("10:00:00:00");
    const QString clip = card.makeClip("DCIM/100MEDIA/DJI_20240102030405_0001_D.MP4", spec);
    ASSERT_TRUE(QFileInfo(clip).isFile());

    const QByteArray json =
        MediaFixture::runTool(MediaFixture::ffprobePath(), {"-v", "error", "-show_streams",
                                                            "-show_format", "-of", "json", clip});
    const QJsonObject root = QJsonDocument::fromJson(json).object();
    const QJsonArray streams = root.value("streams").toArray();
    // The fixture fixes the stream order: video first, then audio, then the tmcd track carrying
    // the requested start timecode.
    ASSERT_GE(streams.size(), 3); // video, audio, timecode
    EXPECT_EQ(streams.at(0).toObject().value("codec_name").toString(), "h264");
    EXPECT_EQ(streams.at(0).toObject().value("width").toInt(), 160);
    EXPECT_EQ(streams.at(1).toObject().value("codec_type").toString(), "audio");
    EXPECT_EQ(streams.at(2).toObject().value("codec_tag_string").toString(), "tmcd");
    EXPECT_EQ(streams.at(2).toObject().value("tags").toObject().value("timecode").toString(),
              "10:00:00:00");
}

TEST(MediaFixture, SharedCameraMediaIsReachable) {
    MediaFixture card;
    const QString copy = card.copySharedMedia("GX010001-real.MP4", "DCIM/100GOPRO/GX010001.MP4");
    // A size above one million bytes shows real footage was copied; the copy must be writable so
    // that tests can change or delete it.
    EXPECT_GT(QFileInfo(copy).size(), 1'000'000);
    EXPECT_TRUE(QFileInfo(copy).isWritable());
}
