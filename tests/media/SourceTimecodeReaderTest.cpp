/*
 * Tests SourceTimecodeReader: converting frame numbers to timecode components and formatting them,
 * and reading start timecodes from a real camera clip, fixture-made clips and hand-built QuickTime
 * movies. The helpers u32, box, track and movie assemble a movie byte by byte. Each TrackSpec
 * becomes one trak inside moov, and that track's one sample sits in mdat at the offset its stco
 * records. readFile runs the coroutine reader to completion so each test can check its Result
 * synchronously.
 */
#include "Media/SourceTimecodeReader.h"

#include "MediaFixture.h"

#include <QCoroTask>
#include <QFile>
#include <QList>
#include <QRandomGenerator>

#include <gtest/gtest.h>

using QuorvelTest::ClipSpec;
using QuorvelTest::MediaFixture;
using Components = SourceTimecodeReader::Components;
using Kind = SourceTimecodeReader::ReaderError::Kind;
using StartTimecode = SourceTimecodeReader::StartTimecode;

namespace {

// Writes the value big-endian: i = 0 shifts by 24, so 0x01020304 becomes bytes 01 02 03 04.
QByteArray u32(quint32 value) {
    QByteArray bytes(4, '\0');
    for (int i = 0; i < 4; ++i) {
        bytes[i] = char((value >> (24 - 8 * i)) & 0xFF);
    }
    return bytes;
}

QByteArray box(const char* type, const QByteArray& payload) {
    // The size field counts the 8-byte header as well, so an empty payload gives a size of 8.
    return u32(quint32(8 + payload.size())) + QByteArray(type, 4) + payload;
}

// One timecode track of a hand-made movie, so that every field the reader
// meets can be set to what a damaged or unusual file holds.
struct TrackSpec {
    QByteArray handler = "tmcd";
    QByteArray subtype = "tmcd";
    quint32 flags = 0;
    quint8 quanta = 25;
    QByteArray sample = u32(90'000);
    quint32 sampleCount = 1;
    quint32 descriptions = 1;
};

QByteArray track(const TrackSpec& spec, quint32 sampleOffset) {
    // A 34-byte tmcd sample description: 4+4+6+2+4+4+4+4+1+1. The time scale of quanta×1000 over a
    // frame duration of 1000 gives quanta frames per second.
    const QByteArray entry = u32(34) + spec.subtype + QByteArray(6, '\0') + QByteArray("\0\1", 2) +
                             u32(0) + u32(spec.flags) + u32(spec.quanta * 1000u) + u32(1000) +
                             char(spec.quanta) + '\0';
    const QByteArray table =
        box("stsd", u32(0) + u32(spec.descriptions) + (spec.descriptions ? entry : QByteArray())) +
        box("stsc", u32(0) + u32(1) + u32(1) + u32(1) + u32(1)) +
        box("stsz", u32(0) + u32(quint32(spec.sample.size())) + u32(spec.sampleCount)) +
        box("stco", u32(0) + u32(1) + u32(sampleOffset));
    // The handler subtype after mhlr decides whether the track is a timecode track, or something
    // else such as soun.
    const QByteArray handler = box("hdlr", u32(0) + "mhlr" + spec.handler + QByteArray(12, '\0'));
    return box("trak", box("mdia", handler + box("minf", box("stbl", table))));
}

QByteArray movie(const QList<TrackSpec>& tracks) {
    const QByteArray fileType = box("ftyp", QByteArray("qt  ") + u32(0) + "qt  ");
    QByteArray samples;
    QByteArray traks;
    for (const TrackSpec& spec : tracks) {
        // Each sample lands after the 20-byte ftyp, the 8-byte mdat header and all earlier
        // samples, so the first sample sits at offset 28.
        traks += track(spec, quint32(fileType.size() + 8 + samples.size()));
        samples += spec.sample;
    }
    return fileType + box("mdat", samples) + box("moov", traks);
}

using ReadResult = Result<StartTimecode, SourceTimecodeReader::ReaderError>;

// QCoro::waitFor needs a default-constructible value.
QCoro::Task<std::optional<ReadResult>> readAsync(QString path) {
    // The reader is a local of the coroutine, so it outlives the co_await.
    SourceTimecodeReader reader;
    auto result = co_await reader.readStartTimecode(path);
    co_return result;
}

ReadResult readFile(const QString& path) {
    // Blocks until the task finishes; the task always returns a value, so dereferencing the
    // optional is fine.
    return *QCoro::waitFor(readAsync(path));
}

} // namespace

// 90000 frames at 25 fps is 3600 s, which is 1 hour. With drop frame, frame 1800 at 30 fps shows
// 00:01:00;02, because labels 00 and 01 are skipped at the minute, and 17982 frames is exactly ten
// minutes. Negative frames truncate toward zero, so -26 at 25 fps gives -1 second and -1 frame.
TEST(SourceTimecodeReader, FrameNumbersBecomeTimecodes) {
    struct Case {
        std::int32_t frame, fps;
        bool drop;
        Components expected;
    };
    const Case cases[] = {
        {90'000, 25, false, {1, 0, 0, 0}},
        {2'250'000, 25, false, {25, 0, 0, 0}}, // hours do not wrap
        {1'799, 30, true, {0, 0, 59, 29}},
        {1'800, 30, true, {0, 1, 0, 2}},
        {17'982, 30, true, {0, 10, 0, 0}},
        {3'600, 60, true, {0, 1, 0, 2}}, // two labels dropped at 60 too, not four
        {100, 0, false, {0, 1, 40, 0}},  // no rate: the count is whole seconds
        {-26, 25, false, {0, 0, -1, -1}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SourceTimecodeReader::timecode(c.frame, c.fps, c.drop), c.expected)
            << c.frame << " at " << c.fps;
    }
    EXPECT_EQ(SourceTimecodeReader::format({1, 2, 3, 4, 25, false}), "01:02:03:04");
    EXPECT_EQ(SourceTimecodeReader::format({1, 2, 3, 4, 30, true}), "01:02:03;04");
    // Fields are zero-padded to two digits and drop frame uses ';' before the frames. Hours over
    // 99 and negative fields print unchanged.
    EXPECT_EQ(SourceTimecodeReader::format({100, 0, -1, -1, 25, false}), "100:00:-1:-1");
}

// A clip made at 30000/1001 reports a frame rate of 30 with the drop flag set. A non-movie and a
// missing path both give loadFailed, each with its own message.
TEST(SourceTimecodeReader, ReadsTheTimecodeTracksCamerasAndFfmpegWrite) {
    MediaFixture card;
    const QString gopro = card.copySharedMedia("GX010001-real.MP4", "GX010001.MP4");
    auto read = readFile(gopro);
    ASSERT_TRUE(read.ok()) << read.error().message().toStdString();
    EXPECT_EQ(SourceTimecodeReader::format(read.value()), "15:44:35:10");
    EXPECT_EQ(read.value().frameRate, 30u);

    ClipSpec plain;
    plain.timecode = "10:00:00:00";
    read = readFile(card.makeClip("DJI_0001.MP4", plain));
    ASSERT_TRUE(read.ok()) << read.error().message().toStdString();
    EXPECT_EQ(read.value(), (StartTimecode{10, 0, 0, 0, 30, false}));

    ClipSpec drop;
    drop.frameRate = "30000/1001";
    drop.timecode = "00:01:00;02";
    read = readFile(card.makeClip("DJI_0002.MOV", drop));
    ASSERT_TRUE(read.ok()) << read.error().message().toStdString();
    EXPECT_EQ(read.value(), (StartTimecode{0, 1, 0, 2, 30, true}));

    const auto missing = readFile(card.makeClip("DJI_0003.MP4"));
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error().message(), "Asset has no tmcd timecode track.");

    const std::pair<QString, QString> notMovies[] = {
        {card.writeFile("notes.MP4", "just text, no boxes"), "This media format is not supported."},
        {card.path("gone.MP4"), "The file could not be opened: not a file"}};
    for (const auto& [notAMovie, message] : notMovies) {
        const auto failed = readFile(notAMovie);
        ASSERT_FALSE(failed.ok());
        EXPECT_EQ(failed.error().kind, Kind::loadFailed);
        EXPECT_EQ(failed.error().message(), message);
    }
}

// The sound track is skipped and the first tmcd track wins, even though a plain track follows it.
// 1800 frames at 30 fps with drop frame gives 00:01:00;02.
TEST(SourceTimecodeReader, OnlyTheFirstTimecodeTrackIsRead) {
    MediaFixture card;
    TrackSpec sound;
    sound.handler = "soun";
    sound.sample = u32(1);
    TrackSpec dropFrame;
    dropFrame.flags = 0x1 | 0x2 | 0x4; // only the drop-frame bit counts
    dropFrame.quanta = 30;
    dropFrame.sample = u32(1'800);
    auto read = readFile(card.writeFile("a.MOV", movie({sound, dropFrame, TrackSpec{}})));
    ASSERT_TRUE(read.ok()) << read.error().message().toStdString();
    EXPECT_EQ(read.value(), (StartTimecode{0, 1, 0, 2, 30, true}));

    TrackSpec wide;
    wide.subtype = "tc64";
    // A first timecode track with the tc64 subtype fails with its format type in the error. The
    // reader does not fall back to the good track after it.
    const auto unsupported = readFile(card.writeFile("b.MOV", movie({wide, TrackSpec{}})));
    ASSERT_FALSE(unsupported.ok());
    EXPECT_EQ(unsupported.error().kind, Kind::unsupportedFormatType);
    EXPECT_EQ(unsupported.error().formatType, 0x74633634u);
    EXPECT_EQ(unsupported.error().message(),
              "Unsupported timecode format type 'tc64'. Expected 'tmcd'.");
}

TEST(SourceTimecodeReader, DamagedTimecodeTracksFailWithTheirOwnError) {
    MediaFixture card;
    struct Case {
        const char* name;
        TrackSpec spec;
        Kind expected;
    };
    TrackSpec shortSample;
    shortSample.sample = QByteArray("\0\1", 2);
    TrackSpec noSamples;
    noSamples.sampleCount = 0;
    TrackSpec noDescription;
    noDescription.descriptions = 0;
    TrackSpec outOfRange;
    outOfRange.quanta = 1;
    // Quanta 1 treats the sample as a count of seconds.
    outOfRange.sample = u32(0x7FFFFFFF); // 596,523 hours
    const Case cases[] = {
        {"short", shortSample, Kind::emptyBlockBuffer},
        {"empty", noSamples, Kind::noSampleBuffer},
        {"nodesc", noDescription, Kind::missingFormatDescription},
        {"range", outOfRange, Kind::timecodeOutOfRange},
    };
    for (const Case& c : cases) {
        // A good second track changes nothing.
        const auto read =
            readFile(card.writeFile(QString(c.name) + ".MOV", movie({c.spec, TrackSpec{}})));
        ASSERT_FALSE(read.ok()) << c.name;
        EXPECT_EQ(read.error().kind, c.expected) << c.name;
    }
    // The loop left short.MOV on disk, so reading it again checks the message for that error kind.
    EXPECT_EQ(readFile(card.path("short.MOV")).error().message(),
              "Timecode sample block buffer is empty.");
}

// Sizes and counts in the file are never trusted: every truncated movie is
// refused, and a scrambled one gives an error or a value, never a read outside
// the file or the box.
TEST(SourceTimecodeReader, SurvivesTruncatedAndScrambledMovies) {
    MediaFixture card;
    const QByteArray good = movie({TrackSpec{}});
    ASSERT_TRUE(readFile(card.writeFile("whole.MOV", good)).ok());
    // Every proper prefix must fail, from the empty file up to one byte short.
    for (qsizetype length = 0; length < good.size(); ++length) {
        EXPECT_FALSE(readFile(card.writeFile("cut.MOV", good.left(length))).ok()) << length;
    }
    // A fixed seed makes every run try the same scrambles, so a failure can be repeated.
    QRandomGenerator random(20240501);
    for (int round = 0; round < 400; ++round) {
        QByteArray scrambled = good;
        for (int flips = 0; flips < 3; ++flips) {
            scrambled[random.bounded(int(scrambled.size()))] = char(random.bounded(256));
        }
        // Scrambled counts may still read as a (strange) timecode, which the
        // stamping passes over; what matters is that no read leaves the box.
        (void)readFile(card.writeFile("scrambled.MOV", scrambled));
    }
}
