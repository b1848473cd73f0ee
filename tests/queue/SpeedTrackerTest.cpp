/*
 * Tests SpeedTracker's history: loading speed_records.json, trimming it to fifty records, refusing
 * faulty files, picking an expected speed and byte rate from recent same-format records,
 * estimating a batch of clips and classifying slow destinations. History writes the given records
 * before making the tracker, since the tracker has its records right after construction, and each
 * test then checks records() or a derived figure.
 */
#include "Queue/SpeedTracker.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using OutputContainer = ConversionSettings::OutputContainer;

namespace {

// A record dated daysAgo days before now; with 1000 bytes and 10 seconds by default, age,
// multiplier and format are what the cases vary.
QJsonObject record(qint64 daysAgo, double multiplier, const char* format = "MP4",
                   qint64 bytes = 1'000, double seconds = 10.0) {
    return QJsonObject{
        {"date", JsonForm::dateText(QDateTime::currentDateTimeUtc().addDays(-daysAgo))},
        {"bytesProcessed", bytes},
        {"durationSeconds", seconds},
        {"speedMultiplier", multiplier},
        {"outputFormat", format}};
}

// A failed open stops this helper before anything is written.
void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A tracker over a history file holding the given records.
struct History {
    QTemporaryDir dir;
    std::unique_ptr<SpeedTracker> tracker;

    explicit History(const QJsonArray& records = {}) {
        // With no records no file is written at all, so History() stands for a missing history
        // rather than an empty array.
        if (!records.isEmpty()) {
            writeFile(path(), QJsonDocument(records).toJson());
        }
        // Made after the file is written, so the tracker loads it.
        tracker = std::make_unique<SpeedTracker>(dir.path());
    }
    QString path() const { return dir.filePath("speed_records.json"); }
};

} // namespace

// Sixty records with multipliers 1 to 60 load in full; the new conversion of 100 media seconds in
// 20 seconds adds a multiplier of 5.0, making 61, and the 11 oldest (1 to 11) go, leaving 12 to 60
// plus the new one; the reload shows the trimmed list was saved.
TEST(SpeedTracker, KeepsEveryLoadedRecordButTrimsToFiftyOnTheNextOne) {
    QJsonArray sixty;
    for (int i = 0; i < 60; ++i) {
        sixty.append(record(1, 1.0 + i));
    }
    History history(sixty);
    ASSERT_EQ(history.tracker->records().size(), 60);

    history.tracker->recordConversion(5'000, OutputContainer::mov, 20.0, 100.0);
    ASSERT_EQ(history.tracker->records().size(), 50);
    EXPECT_EQ(history.tracker->records().front().speedMultiplier, 12.0); // 11 oldest dropped
    EXPECT_EQ(history.tracker->records().back().speedMultiplier, 5.0);
    EXPECT_EQ(history.tracker->records().back().outputFormat, OutputContainer::mov);

    SpeedTracker reloaded(history.dir.path());
    EXPECT_EQ(reloaded.records(), history.tracker->records());
}

// Each case holds one fault: empty text, cut-off JSON, an object instead of an array, a non-object
// entry, a good record beside one without outputFormat, an unknown or lower-case format,
// fractional seconds in the date, fractional bytes, seconds as text. The whole file is refused,
// including the good record, and its bytes stay as they were.
TEST(SpeedTracker, AnyFaultInTheFileStartsEmptyAndLeavesItAlone) {
    QJsonObject noFormat = record(1, 2.0);
    noFormat.remove("outputFormat");
    QJsonObject fractional = record(1, 2.0);
    fractional["date"] = "2024-05-01T12:00:00.5Z";
    QJsonObject fractionalBytes = record(1, 2.0);
    fractionalBytes["bytesProcessed"] = 1.5;
    QJsonObject textSeconds = record(1, 2.0);
    textSeconds["durationSeconds"] = "10";
    const QByteArray cases[] = {
        "",
        "[",
        "{}",
        "[1]",
        QJsonDocument(QJsonArray{record(1, 2.0), noFormat}).toJson(),
        QJsonDocument(QJsonArray{record(1, 2.0, "AVI")}).toJson(),
        QJsonDocument(QJsonArray{record(1, 2.0, "mp4")}).toJson(),
        QJsonDocument(QJsonArray{fractional}).toJson(),
        QJsonDocument(QJsonArray{fractionalBytes}).toJson(),
        QJsonDocument(QJsonArray{textSeconds}).toJson(),
    };
    for (const QByteArray& bytes : cases) {
        // A fresh folder per case keeps one case's file from reaching the next.
        QTemporaryDir dir;
        writeFile(dir.filePath("speed_records.json"), bytes);
        SpeedTracker tracker(dir.path());
        EXPECT_TRUE(tracker.records().isEmpty()) << bytes.constData();
        EXPECT_EQ(readFile(dir.filePath("speed_records.json")), bytes);
    }
}

TEST(SpeedTracker, RecordsOnlyPositiveDurations) {
    History history;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Zero, negative or NaN in either the elapsed or the media time is refused; since nothing was
    // recorded, no file is written.
    for (auto [elapsed, media] :
         {std::pair{0.0, 10.0}, {10.0, 0.0}, {-1.0, 10.0}, {nan, 10.0}, {10.0, nan}}) {
        history.tracker->recordConversion(100, OutputContainer::mp4, elapsed, media);
    }
    EXPECT_TRUE(history.tracker->records().isEmpty());
    EXPECT_FALSE(QFile::exists(history.path()));

    history.tracker->recordConversion(100, OutputContainer::mp4, 10.0, 50.0);
    ASSERT_EQ(history.tracker->records().size(), 1);
    // 50 media seconds over 10 elapsed seconds gives 5.0.
    EXPECT_EQ(history.tracker->records()[0].speedMultiplier, 5.0);
    history.tracker->waitForSaves(); // written off the calling thread
    EXPECT_TRUE(QFile::exists(history.path()));
}

TEST(SpeedTracker, ExpectedSpeedChoosesRecentSameFormatThenAllRecords) {
    struct Case {
        const char* name;
        QJsonArray records;
        OutputContainer format;
        double multiplier;
        EstimateConfidence confidence;
    };
    const Case cases[] = {
        {"three recent MP4",
         {record(1, 10), record(2, 20), record(6, 30)},
         OutputContainer::mp4,
         20.0,
         EstimateConfidence::high},
        {"one of them eight days old",
         {record(1, 10), record(2, 20), record(8, 30)},
         OutputContainer::mp4,
         20.0,
         EstimateConfidence::medium},
        {"other format only",
         {record(1, 10), record(2, 20), record(3, 30)},
         OutputContainer::mov,
         20.0,
         EstimateConfidence::medium},
        {"same format preferred over all",
         {record(1, 10, "MOV"), record(2, 4), record(3, 30, "MOV")},
         OutputContainer::mp4,
         4.0,
         EstimateConfidence::medium},
        {"no history", {}, OutputContainer::mp4, 15.0, EstimateConfidence::low},
    };
    for (const Case& c : cases) {
        History history(c.records);
        const auto [multiplier, confidence] = history.tracker->expectedSpeed(c.format);
        EXPECT_DOUBLE_EQ(multiplier, c.multiplier) << c.name;
        EXPECT_EQ(confidence, c.confidence) << c.name;
    }
}

TEST(SpeedTracker, ByteRateFallsThroughEmptySelections) {
    // An empty history gives a fixed fallback rate.
    EXPECT_EQ(History().tracker->expectedBytesPerSecond(OutputContainer::mp4), 125'829'120.0);
    // Recent MP4 records without bytes: the MP4 selection is empty too, so all records count.
    History zeroBytes({record(1, 1, "MP4", 0, 5), record(1, 1, "MP4", 0, 5),
                       record(1, 1, "MP4", 0, 5), record(1, 1, "MOV", 3'000, 10)});
    // With the MP4 records all at zero bytes, every record counts: 3000 bytes over 5+5+5+10 = 25
    // seconds is 120, so the zero-byte records still add their seconds.
    EXPECT_EQ(zeroBytes.tracker->expectedBytesPerSecond(OutputContainer::mp4), 3'000.0 / 25.0);
    History recent({record(1, 1, "MP4", 1'000, 10), record(1, 1, "MP4", 1'000, 10),
                    record(1, 1, "MP4", 1'000, 10), record(30, 1, "MP4", 1'000'000, 1)});
    // The three recent MP4 records give 3000 bytes over 30 seconds, 100; the 30-day-old record of
    // a million bytes in one second is left out.
    EXPECT_EQ(recent.tracker->expectedBytesPerSecond(OutputContainer::mp4), 100.0);
    // Sums saturate instead of wrapping around.
    const qint64 huge = std::numeric_limits<qint64>::max();
    History hugeBytes({record(1, 1, "MP4", huge, 1), record(1, 1, "MP4", huge, 1)});
    // Two maximum byte counts sum to the maximum, not a wrapped negative value, and over 2 seconds
    // give half of it.
    EXPECT_EQ(hugeBytes.tracker->expectedBytesPerSecond(OutputContainer::mp4), double(huge) / 2.0);
}

TEST(SpeedTracker, AverageAndEstimate) {
    History mixed({record(1, 2, "MOV"), record(40, 4, "MP4")});
    // The average takes every record whatever its age or format: 2 and 4 give 3.0; no records give
    // 15.0.
    EXPECT_EQ(mixed.tracker->averageSpeedMultiplier(), 3.0);
    EXPECT_EQ(History().tracker->averageSpeedMultiplier(), 15.0);

    QTemporaryDir dir;
    QList<DJIClip> clips;
    for (int i = 0; i < 2; ++i) {
        DJIClip clip;
        clip.videoFilePath = dir.filePath(QStringLiteral("DJI_%1.MP4").arg(i));
        writeFile(clip.videoFilePath, QByteArray(1'000 * (i + 1), 'v'));
        clip.durationValue = 300'000;
        clip.durationTimescale = 1'000;
        clips.append(clip);
    }
    DJIClip noDuration;
    noDuration.videoFilePath = dir.filePath("gone.MP4");
    clips.append(noDuration);
    const ConversionEstimate estimate = History().tracker->estimate(clips, OutputContainer::mp4);
    // Clips of 1000 and 2000 bytes, each 300000/1000 = 300 seconds, total 3000 bytes and 600
    // seconds; the third clip, with no file and no duration, still counts among the 3 clips; 600
    // seconds at the fallback 15.0 gives 40.0 with low confidence.
    EXPECT_EQ(estimate, (ConversionEstimate{3'000, 600.0, 3, 40.0, 15.0, EstimateConfidence::low}));
}

TEST(SpeedTracker, SlowSpeedReasonFromVolumeFactsOrThePath) {
    using Facts = VolumeFacts::Facts;
    auto facts = [](std::optional<Facts> f) {
        return [f](const QString&) {
            return f;
        };
    };
    auto fsType = [](std::optional<QString> type) {
        return [type](const QString&) {
            return type;
        };
    };
    struct Case {
        const char* name;
        QString path;
        std::optional<Facts> facts;
        std::optional<QString> fileSystemType;
        SlowSpeedReason expected;
    };
    // Readable facts decide first: a removable flag or a mount under /media means an external
    // drive, a network flag means network storage. With no facts, a share-like name or a network
    // file system type means network storage, another mounted volume an external drive, anything
    // else unknown.
    const Case cases[] = {
        {"internal disk",
         "/home/u/out.mp4",
         Facts{"/", "ext4", false, false},
         {},
         SlowSpeedReason::unknown},
        {"removable disk",
         "/home/u/out.mp4",
         Facts{"/", "vfat", false, true},
         {},
         SlowSpeedReason::externalDrive},
        {"plugged-in disk",
         "/media/u/Disk/out.mp4",
         Facts{"/media/u/Disk", "ext4", false, false},
         {},
         SlowSpeedReason::externalDrive},
        {"network file system",
         "/srv/out.mp4",
         Facts{"/srv", "nfs4", true, false},
         {},
         SlowSpeedReason::networkStorage},
        {"unreadable, share-like name",
         "/media/u/MyNAS/x.mp4",
         {},
         {},
         SlowSpeedReason::networkStorage},
        {"unreadable, network mount type",
         "/mnt/Archive/x.mp4",
         {},
         QString("cifs"),
         SlowSpeedReason::networkStorage},
        {"unreadable, other mounted volume",
         "/run/media/u/Card/x.mp4",
         {},
         QString("exfat"),
         SlowSpeedReason::externalDrive},
        {"unreadable, elsewhere", "/home/u/x.mp4", {}, {}, SlowSpeedReason::unknown},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SpeedTracker::slowSpeedReason(c.path, facts(c.facts), fsType(c.fileSystemType)),
                  c.expected)
            << c.name;
    }
    bool asked = false;
    // A name like "Team ShArE" is judged network storage from the name alone, with case ignored,
    // and the file system type lookup is never called.
    EXPECT_TRUE(SpeedTracker::isNetworkVolume("Team ShArE", [&](const QString&) {
        asked = true;
        return std::optional<QString>();
    }));
    EXPECT_FALSE(asked);
}
