/*
 * Checks the watch identity snapshot, its recording descriptor made of clips with exact durations,
 * and the file stability gate. The snapshot is written to JSON and read back through text,
 * including 64-bit values that a double cannot hold exactly. Reading reports a specific message,
 * and the order of checks decides which message wins when several things are wrong. The gate is
 * tested on samples of size and modification time taken from lstat, and on how many of the newest
 * samples must agree.
 */
#include "Core/WatchIdentitySnapshot.h"
#include "Core/FileStabilityGate.h"

#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

QJsonObject parse(const QString& text) {
    return QJsonDocument::fromJson(text.toUtf8()).object();
}

WatchRecordingDescriptor sampleDescriptor() {
    using D = WatchRecordingDescriptor;
    // The first clip fills every optional part, including a negative value and 9007199254740993.
    // That number is one past the largest integer a double holds exactly, so it survives only if
    // it is never read through a double. The second clip leaves four optionals absent.
    return D{{D::Clip{"dji", "DJI_20240501120000_0001_D", 1, "D", std::nullopt, -1500000,
                      D::ExactDuration{3, 2}, "DCIM/100MEDIA/DJI_20240501120000_0001_D.MP4",
                      9007199254740993},
              D::Clip{"goPro", "GX010042", 1, std::nullopt, 42, std::nullopt, std::nullopt,
                      "DCIM/100GOPRO/GX010042.MP4", std::nullopt}}};
}

} // namespace

TEST(WatchIdentitySnapshot, RoundTripsWithItsDescriptor) {
    const WatchIdentitySnapshot snapshot{2, QUuid::createUuid(), "entry-namespace",
                                         sampleDescriptor()};
    const QJsonObject written = snapshot.toJson();
    // The entry ID is written as uppercase text without braces.
    EXPECT_EQ(written.value("watchEntryID").toString(),
              snapshot.watchEntryID.toString(QUuid::WithoutBraces).toUpper());
    // Absent optionals write no key.
    const QJsonObject goPro =
        written.value("descriptor").toObject().value("clips").toArray().at(1).toObject();
    // QJsonObject returns its keys sorted, so this is exactly the set of keys the second clip
    // writes.
    EXPECT_EQ(goPro.keys(),
              (QStringList{"cameraFamily", "index", "recordingNumber", "relativePath", "stem"}));

    const QByteArray stored = QJsonDocument(written).toJson();
    const auto reread = WatchIdentitySnapshot::fromJson(QJsonDocument::fromJson(stored).object());
    ASSERT_TRUE(reread.ok()) << reread.error().message.toStdString();
    EXPECT_EQ(reread.value(), snapshot);
    // Large integers and negative times survive a second write.
    EXPECT_EQ(QJsonDocument(reread.value().toJson()).toJson(), stored);
}

TEST(WatchIdentitySnapshot, ReadingErrors) {
    const QString uuid = "E621E1F8-C36C-495A-93FC-0C247A3E6E5F";
    // A null QString argument leaves its key out of the text, while an empty one writes the key
    // with an empty value.
    auto snapshot = [&](const QString& version, const QString& ns, const QString& descriptor) {
        QString text = QString(R"({"watchEntryID":"%1")").arg(uuid);
        if (!version.isNull()) {
            text += R"(,"version":)" + version;
        }
        if (!ns.isNull()) {
            text += R"(,"ledgerNamespace":")" + ns + '"';
        }
        if (!descriptor.isNull()) {
            text += R"(,"descriptor":)" + descriptor;
        }
        return text + "}";
    };
    // Builds a clip with cameraFamily, stem, index and relativePath; the extra text goes in just
    // before the clip's closing brace.
    auto clip = [](const QString& extra) {
        return R"({"clips":[{"cameraFamily":"dji","stem":"DJI_0001","index":1,"relativePath":"a.MP4")" +
               extra + "}]}";
    };
    struct Case {
        QString json;
        QString error; // empty: reads
    };
    // Only version 2 reads. An unsupported version is reported even when the namespace is empty.
    // An empty namespace is reported before a missing descriptor. Inside the descriptor, a
    // duration needs a non-zero timescale and a value that is not negative.
    const Case cases[] = {
        {snapshot("2", "n", R"({"clips":[]})"), ""},
        {snapshot("2", "n", clip("")), ""},
        {snapshot("1", "n", R"({"clips":[]})"), "Unsupported watch identity version"},
        {snapshot("3", "", R"({"clips":[]})"), "Unsupported watch identity version"},
        // Ownership is checked before the descriptor is looked at.
        {snapshot("2", "", QString()), "Missing watch ledger ownership"},
        {snapshot(QString(), "n", R"({"clips":[]})"), "Missing value for key \"version\""},
        {snapshot(R"("2")", "n", R"({"clips":[]})"), "Expected an integer for key \"version\""},
        {R"({"version":2,"watchEntryID":"nope","ledgerNamespace":"n","descriptor":{"clips":[]}})",
         "Expected a UUID for key \"watchEntryID\""},
        {snapshot("2", "n", QString()), "Missing value for key \"descriptor\""},
        {snapshot("2", "n", "[]"), "Expected an object for key \"descriptor\""},
        {snapshot("2", "n", "{}"), "Missing value for key \"clips\""},
        {snapshot("2", "n", R"({"clips":[{"cameraFamily":"dji","index":1,"relativePath":"a"}]})"),
         "Missing value for key \"stem\""},
        {snapshot("2", "n", clip(R"(,"duration":{"value":1,"timescale":0})")),
         "Invalid exact duration"},
        {snapshot("2", "n", clip(R"(,"duration":{"value":-1,"timescale":600})")),
         "Invalid exact duration"},
        {snapshot("2", "n", clip(R"(,"settledVideoBytes":"900")")),
         "Expected an integer for key \"settledVideoBytes\""},
    };
    for (const Case& c : cases) {
        const auto decoded = WatchIdentitySnapshot::fromJson(parse(c.json));
        if (c.error.isEmpty()) {
            EXPECT_TRUE(decoded.ok()) << c.json.toStdString();
        } else {
            ASSERT_FALSE(decoded.ok()) << c.json.toStdString();
            EXPECT_EQ(decoded.error().message, c.error) << c.json.toStdString();
        }
    }
}

TEST(WatchIdentitySnapshot, ExactDurationsAreReduced) {
    using ExactDuration = WatchRecordingDescriptor::ExactDuration;
    // Durations are reduced by their greatest common divisor. 600/1200 becomes 1/2 and 0/600
    // becomes 0/1. A negative value or a zero timescale gives nothing.
    EXPECT_EQ(ExactDuration::make(600, 1200), (ExactDuration{1, 2}));
    EXPECT_EQ(ExactDuration::make(0, 600), (ExactDuration{0, 1}));
    EXPECT_EQ(ExactDuration::make(7, 1), (ExactDuration{7, 1}));
    EXPECT_EQ(ExactDuration::make(-1, 600), std::nullopt);
    EXPECT_EQ(ExactDuration::make(1, 0), std::nullopt);
    // Reading from JSON applies the same reduction, so 60/120 comes back as 1/2.
    const auto stored = ExactDuration::fromJson(parse(R"({"value":60,"timescale":120})"));
    ASSERT_TRUE(stored.ok());
    EXPECT_EQ(stored.value(), (ExactDuration{1, 2}));
}

TEST(FileStabilityGate, SampleSeesSizeAndModificationOfARealFile) {
    QTemporaryDir dir;
    const QString path = dir.filePath("piece.MP4");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("abc");
    file.close();

    struct stat status {};
    // lstat samples a symbolic link itself rather than what it points to.
    ASSERT_EQ(lstat(QFile::encodeName(path).constData(), &status), 0);
    const FileStabilityGate::Sample first = FileStabilityGate::sampleOf(status);
    EXPECT_EQ(first.size, 3);
    EXPECT_EQ(first, FileStabilityGate::sampleOf(status));

    // A change of a single nanosecond is a different sample.
    FileStabilityGate::Sample touched = first;
    // Modification times are compared to the nanosecond, so even this small shift counts as a
    // change.
    touched.modified += std::chrono::nanoseconds(1);
    EXPECT_NE(touched, first);
    FileStabilityGate::Sample grown = first;
    grown.size += 1;
    EXPECT_NE(grown, first);
}

TEST(FileStabilityGate, OnlyTheNewestSamplesMustAgree) {
    using FileStabilityGate::Sample;
    const FileStabilityGate::Instant t{};
    const Sample a{10, t};
    const Sample b{20, t};
    const Sample aLater{10, t + std::chrono::milliseconds(500)};
    struct Case {
        QList<Sample> samples;
        qint64 polls;
        bool stable;
    };
    // isStable needs a positive poll count and at least that many samples, and the newest polls
    // samples must all be equal. With b, a, a, two polls agree but three do not. A sample
    // differing only in its time breaks agreement, and older samples outside the window do not
    // matter.
    const Case cases[] = {
        {{}, 1, false},       {{a}, 0, false},       {{a, a}, -1, false},     {{a}, 1, true},
        {{b, a, a}, 2, true}, {{b, a, a}, 3, false}, {{a, aLater}, 2, false}, {{a, b, a}, 3, false},
        {{a, a, a}, 3, true}, {{a, a}, 3, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FileStabilityGate::isStable(c.samples, c.polls), c.stable)
            << c.samples.size() << " samples, " << c.polls << " polls";
    }
}
