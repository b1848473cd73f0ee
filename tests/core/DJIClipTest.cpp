/*
 * Tests DJIClip's JSON stored form and file size query, and the RecordGroup, MediaTime and
 * ClipParseError types used with it. djiClip builds a clip with only the required fields, and
 * goProClip fills every optional one. The tests write them with toJson, pass them through compact
 * JSON text with reparse, and read them back with fromJson. The read tests pin exact error
 * messages and which error wins when several keys are bad. The RecordGroup tests cover exact
 * rational duration sums, display names and ids, with MediaTime addition tested on its own.
 */
#include "Core/DJIClip.h"
#include "Core/ClipParseError.h"
#include "Core/RecordGroup.h"

#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using DJIFilenameParser::CameraFamily;

namespace {

// Round trip through JSON text, so the reader gets what a saved file would give it.
QJsonObject reparse(const QJsonObject& object) {
    return QJsonDocument::fromJson(QJsonDocument(object).toJson(QJsonDocument::Compact)).object();
}

DJIClip djiClip() {
    DJIClip clip;
    clip.id = QUuid::createUuid();
    clip.videoFilePath = "/media/me/CARD/DJI_20240315143022_0001_D.MP4";
    clip.index = 1;
    clip.stem = "DJI_20240315143022_0001_D";
    clip.durationValue = 1001;
    clip.durationTimescale = 30000;
    return clip;
}

DJIClip goProClip() {
    DJIClip clip = djiClip();
    clip.videoFilePath = "/media/me/GOPRO/GX020123.MP4";
    clip.srtFilePath = "/media/me/GOPRO/GX020123.SRT";
    clip.lrfFilePath = "/media/me/GOPRO/GL020123.LRF";
    clip.index = 2;
    clip.variantSuffix = "D";
    // The timestamp components are not checked as a calendar date: month 13 and day 99 still round
    // trip in the first test.
    clip.filenameTimestamp = DateComponents{2024, 13, 99, 14, 30, 22, std::nullopt};
    clip.stem = "GX020123";
    clip.family = CameraFamily::goPro;
    clip.recordingNumber = 123;
    clip.creationDate = QDateTime(QDate(2024, 3, 15), QTime(14, 30, 22), Qt::UTC);
    clip.cameraModel = "HERO12";
    clip.streamInfo = StreamParameterGuard::SegmentStreamInfo{
        {"hevc", 3840, 2160, "yuv420p10le", "60000/1001", "1/60000", QString("60000/1001")},
        StreamParameterGuard::AudioStreamParams{"aac", "48000", 2, std::nullopt},
        3,
        QString("gpmd"),
        QString("14:30:22:00")};
    return clip;
}

// %1 sits just before the closing brace, so extra must begin with a comma to add keys.
QString minimalJson(const QString& extra) {
    return QString(
               R"({"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","videoFilePath":"/v.MP4","index":1,"stem":"v",
                       "durationValue":10,"durationTimescale":600%1})")
        .arg(extra);
}

// An unparsable string or a top-level array becomes an empty object, so such inputs fail on the
// first required key, id.
Decoded<DJIClip> readClip(const QString& json) {
    return DJIClip::fromJson(QJsonDocument::fromJson(json.toUtf8()).object());
}

} // namespace

// Only set fields are written. A clip of the default family leaves out family and every unset
// optional field, and ids are written as upper-case text.
TEST(DJIClipJson, RoundTripsAndWritesFamilyOnlyForGoPro) {
    const DJIClip dji = djiClip();
    const QJsonObject djiWritten = dji.toJson();
    EXPECT_FALSE(djiWritten.contains("family"));
    EXPECT_EQ(djiWritten.keys(), (QStringList{"durationTimescale", "durationValue", "id", "index",
                                              "stem", "videoFilePath"}));
    EXPECT_EQ(djiWritten.value("id").toString(), JsonForm::uuidText(dji.id));
    EXPECT_EQ(djiWritten.value("id").toString(), djiWritten.value("id").toString().toUpper());
    EXPECT_EQ(DJIClip::fromJson(reparse(djiWritten)).value(), dji);

    const DJIClip goPro = goProClip();
    const QJsonObject goProWritten = goPro.toJson();
    EXPECT_EQ(goProWritten.value("family").toString(), "goPro");
    EXPECT_EQ(goProWritten.value("creationDate").toString(), "2024-03-15T14:30:22Z");
    // The unset last DateComponents value is not written.
    EXPECT_EQ(goProWritten.value("filenameTimestamp").toObject().keys(),
              (QStringList{"day", "hour", "minute", "month", "second", "year"}));
    const auto reread = DJIClip::fromJson(reparse(goProWritten));
    ASSERT_TRUE(reread.ok()) << reread.error().message.toStdString();
    EXPECT_EQ(reread.value(), goPro);
    // Equal clips must hash equal so they behave consistently as QHash and QSet keys.
    EXPECT_EQ(qHash(reread.value()), qHash(goPro));
}

TEST(DJIClipJson, ReadsStrictlyWithTolerantFamily) {
    struct Case {
        QString json;
        QString error; // empty: reads
        CameraFamily family = CameraFamily::dji;
    };
    // family is read tolerantly: unknown, differently cased, empty or null text reads as the
    // default family, but a non-string fails. Every other key is strict about its type, while
    // unknown keys and nulls for optional keys are ignored. Numbers must be integers, and 32-bit
    // fields reject 2147483648 and 4294967296. A lower-case id is accepted, since the error in
    // that case names index.
    const Case cases[] = {
        {minimalJson(""), ""},
        {minimalJson(R"(,"family":"goPro")"), "", CameraFamily::goPro},
        {minimalJson(R"(,"family":"GoPro")"), ""},
        {minimalJson(R"(,"family":"")"), ""},
        {minimalJson(R"(,"family":null)"), ""},
        {minimalJson(R"(,"family":1)"), "Expected a string for key \"family\""},
        {minimalJson(R"(,"srtFilePath":null,"streamInfo":null,"unknownKey":[])"), ""},
        {minimalJson(R"(,"srtFilePath":5)"), "Expected a string for key \"srtFilePath\""},
        {minimalJson(R"(,"creationDate":"2024-03-15 14:30")"),
         "Expected an ISO 8601 date for key \"creationDate\""},
        {minimalJson(R"(,"creationDate":1700000000)"),
         "Expected an ISO 8601 date for key \"creationDate\""},
        {minimalJson(R"(,"filenameTimestamp":{"year":"2024"})"),
         "Expected an integer for key \"year\""},
        {minimalJson(R"(,"filenameTimestamp":{"year":4294967296})"),
         "Expected a 32-bit integer for key \"year\""},
        {minimalJson(R"(,"streamInfo":{"video":{}})"), "Missing value for key \"codecName\""},
        {minimalJson(R"(,"recordingNumber":1.5)"),
         "Expected an integer for key \"recordingNumber\""},
        {R"({"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","videoFilePath":"/v.MP4","index":1,"stem":"v",
            "durationValue":10,"durationTimescale":2147483648})",
         "Expected a 32-bit integer for key \"durationTimescale\""},
        {R"({"id":"e621e1f8-c36c-495a-93fc-0c247a3e6e5f","videoFilePath":"/v.MP4","index":"1","stem":"v",
            "durationValue":10,"durationTimescale":600})",
         "Expected an integer for key \"index\""},
        // Required keys are read before optional ones: the missing stem is the error reported.
        {R"({"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","videoFilePath":"/v.MP4","index":1,
            "durationValue":10,"durationTimescale":600,"srtFilePath":5})",
         "Missing value for key \"stem\""},
        {"[1,2]", "Missing value for key \"id\""},
        {"", "Missing value for key \"id\""},
    };
    for (const Case& c : cases) {
        const auto decoded = readClip(c.json);
        if (c.error.isEmpty()) {
            ASSERT_TRUE(decoded.ok())
                << c.json.toStdString() << ": " << decoded.error().message.toStdString();
            EXPECT_EQ(decoded.value().family, c.family) << c.json.toStdString();
        } else {
            ASSERT_FALSE(decoded.ok()) << c.json.toStdString();
            EXPECT_EQ(decoded.error().message, c.error) << c.json.toStdString();
        }
    }
}

TEST(DJIClipJson, EveryRequiredKeyMissingOrNullFailsTheClip) {
    const QJsonObject complete = goProClip().toJson();
    for (const char* key :
         {"id", "videoFilePath", "index", "stem", "durationValue", "durationTimescale"}) {
        QJsonObject missing = complete;
        missing.remove(key);
        EXPECT_FALSE(DJIClip::fromJson(missing).ok()) << key;
        QJsonObject null = complete;
        null.insert(key, QJsonValue::Null);
        EXPECT_FALSE(DJIClip::fromJson(null).ok()) << key;
    }
}

// fileSize follows symbolic links and gives 0 rather than an error when the file or its volume is
// missing. A link whose target was removed also gives 0.
TEST(DJIClip, FileSizeIsZeroWhenTheFileCannotBeRead) {
    QTemporaryDir dir;
    DJIClip clip = djiClip();
    clip.videoFilePath = dir.filePath("DJI_0001.MP4");
    QFile file(clip.videoFilePath);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(1234, 'x'));
    file.close();
    EXPECT_EQ(clip.fileSize(), 1234);

    DJIClip linked = clip;
    linked.videoFilePath = dir.filePath("link.MP4");
    ASSERT_TRUE(QFile::link(clip.videoFilePath, linked.videoFilePath));
    EXPECT_EQ(linked.fileSize(), 1234);

    ASSERT_TRUE(QFile::remove(clip.videoFilePath));
    EXPECT_EQ(clip.fileSize(), 0);
    EXPECT_EQ(linked.fileSize(), 0);
    clip.videoFilePath = "/nonexistent-volume/DJI_0001.MP4";
    EXPECT_EQ(clip.fileSize(), 0);
}

// A change deep inside streamInfo or filenameTimestamp must alter both equality and the hash.
TEST(DJIClip, EqualityAndHashCoverNestedStreamInfo) {
    const DJIClip base = goProClip();
    DJIClip other = base;
    other.streamInfo->startTimecode = "14:30:22:01";
    EXPECT_NE(other, base);
    EXPECT_NE(qHash(other), qHash(base));
    other = base;
    other.filenameTimestamp->second = 23;
    EXPECT_NE(other, base);
    EXPECT_NE(qHash(other), qHash(base));
}

// Durations are added as exact fractions. Over the common scale 30000, 1001/30000 + 36000/600 +
// 500/1000 is 1001 + 1800000 + 15000 = 1816001/30000. An empty group gives 0/1.
TEST(RecordGroup, TotalDurationIsTheExactRationalSum) {
    RecordGroup group;
    EXPECT_EQ(group.totalDuration(), (MediaTime{0, 1}));

    for (const auto& [value, timescale] : {std::pair{1001, 30000}, {36000, 600}, {500, 1000}}) {
        DJIClip clip = djiClip();
        clip.durationValue = value;
        clip.durationTimescale = timescale;
        group.clips.append(clip);
    }
    const MediaTime total = group.totalDuration();
    EXPECT_EQ(total, (MediaTime{1816001, 30000}));
    EXPECT_DOUBLE_EQ(total.seconds(), 1001.0 / 30000 + 60 + 0.5);
}

TEST(RecordGroup, DisplayNameNamesTheRecordingByItsStems) {
    RecordGroup group;
    group.groupIndex = 7;
    EXPECT_EQ(group.displayName(), QStringLiteral("Recording 7"));
    DJIClip first = djiClip();
    first.stem = QStringLiteral("DJI_0001");
    group.clips.append(first);
    EXPECT_EQ(group.displayName(), QStringLiteral("DJI_0001"));
    DJIClip middle = first, last = first;
    middle.stem = QStringLiteral("DJI_0002");
    last.stem = QStringLiteral("DJI_0003");
    group.clips.append(middle);
    group.clips.append(last);
    // Two or more clips give the first and last stems joined by an en dash, and middle stems are
    // not shown. With no clips the name falls back to the group index.
    EXPECT_EQ(group.displayName(), QStringLiteral("DJI_0001 \u2013 DJI_0003"));
}

TEST(MediaTime, AdditionKeepsPrecisionOrFailsVisibly) {
    struct Case {
        MediaTime a, b, sum;
    };
    // A common timescale is used when it fits, so 1/2 + 1/3 is 5/6. A zero timescale or an
    // overflowing value gives the default, invalid MediaTime. When the common scale is too fine,
    // the sum is given on one operand's scale, here 2/2000000033. Equal scales are kept unreduced,
    // so -1/2 + 1/2 is 0/2.
    const Case cases[] = {
        {{1, 3}, {1, 3}, {2, 3}},
        {{1, 2}, {1, 3}, {5, 6}},
        {{1, 0}, {1, 3}, {}},                                // invalid operand
        {{1, 2000000011}, {1, 2000000033}, {2, 2000000033}}, // common scale too fine: nearest
        {{std::numeric_limits<std::int64_t>::max(), 1}, {1, 1}, {}}, // overflow
        {{-1, 2}, {1, 2}, {0, 2}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.a + c.b, c.sum)
            << c.a.value << "/" << c.a.timescale << " + " << c.b.value << "/" << c.b.timescale;
    }
}

TEST(RecordGroup, IdentityFollowsTheFirstClip) {
    RecordGroup group;
    group.clips = {djiClip(), djiClip()};
    EXPECT_EQ(group.id(), group.clips.first().id);
    EXPECT_EQ(group.id(), group.id());
}

TEST(ClipParseError, StoredFormNeedsAllThreeKeys) {
    const ClipParseError error{QUuid::createUuid(), "/m/DJI_0001.MP4",
                               "Could not read a valid duration"};
    EXPECT_EQ(ClipParseError::fromJson(reparse(error.toJson())).value(), error);
    QJsonObject missing = error.toJson();
    missing.remove("errorMessage");
    EXPECT_FALSE(ClipParseError::fromJson(missing).ok());
}

// With no clips the id depends on groupIndex: it is non-null, the same on each call, and different
// for indexes 4 and 5.
TEST(RecordGroup, IdOfARecordingWithoutClipsIsStableAndFollowsItsIndex) {
    RecordGroup empty;
    empty.groupIndex = 4;
    RecordGroup other;
    other.groupIndex = 5;
    EXPECT_FALSE(empty.id().isNull());
    EXPECT_EQ(empty.id(), empty.id());
    EXPECT_NE(empty.id(), other.id());
}
