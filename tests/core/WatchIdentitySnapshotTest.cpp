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

const char* descriptorText =
    R"({"groupKey":"DJI_20240501120000","pieces":[{"path":"/m/a.MP4","size":9007199254740993,
                                 "modified":"2024-05-01T12:00:00Z"}],"flags":{"complete":true,"note":null},"ratio":0.5})";

} // namespace

TEST(WatchIdentitySnapshot, RoundTripsWithTheDescriptorUntouched) {
    const WatchIdentitySnapshot snapshot{2, QUuid::createUuid(), "entry-namespace",
                                         parse(descriptorText)};
    const QJsonObject written = snapshot.toJson();
    EXPECT_EQ(written.value("watchEntryID").toString(),
              snapshot.watchEntryID.toString(QUuid::WithoutBraces).toUpper());
    EXPECT_EQ(written.value("descriptor").toObject(), parse(descriptorText));

    const QByteArray stored = QJsonDocument(written).toJson();
    const auto reread = WatchIdentitySnapshot::fromJson(QJsonDocument::fromJson(stored).object());
    ASSERT_TRUE(reread.ok()) << reread.error().message.toStdString();
    EXPECT_EQ(reread.value(), snapshot);
    // Large integers and nulls inside the descriptor survive a second write.
    EXPECT_EQ(QJsonDocument(reread.value().toJson()).toJson(), stored);
}

TEST(WatchIdentitySnapshot, ReadingErrors) {
    const QString uuid = "E621E1F8-C36C-495A-93FC-0C247A3E6E5F";
    struct Case {
        QString json;
        QString error; // empty: reads
    };
    const Case cases[] = {
        {QString(R"({"version":2,"watchEntryID":"%1","ledgerNamespace":"n","descriptor":{}})")
             .arg(uuid),
         ""},
        {QString(R"({"version":1,"watchEntryID":"%1","ledgerNamespace":"n","descriptor":{}})")
             .arg(uuid),
         "Unsupported watch identity version"},
        {QString(R"({"version":3,"watchEntryID":"%1","ledgerNamespace":"","descriptor":{}})")
             .arg(uuid),
         "Unsupported watch identity version"},
        // Ownership is checked before the descriptor is looked at.
        {QString(R"({"version":2,"watchEntryID":"%1","ledgerNamespace":""})").arg(uuid),
         "Missing watch ledger ownership"},
        {QString(R"({"watchEntryID":"%1","ledgerNamespace":"n","descriptor":{}})").arg(uuid),
         "Missing value for key \"version\""},
        {QString(R"({"version":"2","watchEntryID":"%1","ledgerNamespace":"n","descriptor":{}})")
             .arg(uuid),
         "Expected an integer for key \"version\""},
        {R"({"version":2,"watchEntryID":"nope","ledgerNamespace":"n","descriptor":{}})",
         "Expected a UUID for key \"watchEntryID\""},
        {QString(R"({"version":2,"watchEntryID":"%1","ledgerNamespace":"n"})").arg(uuid),
         "Missing value for key \"descriptor\""},
        {QString(R"({"version":2,"watchEntryID":"%1","ledgerNamespace":"n","descriptor":[]})")
             .arg(uuid),
         "Expected an object for key \"descriptor\""},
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

TEST(FileStabilityGate, SampleSeesSizeAndModificationOfARealFile) {
    QTemporaryDir dir;
    const QString path = dir.filePath("piece.MP4");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("abc");
    file.close();

    struct stat status {};
    ASSERT_EQ(lstat(QFile::encodeName(path).constData(), &status), 0);
    const FileStabilityGate::Sample first = FileStabilityGate::sampleOf(status);
    EXPECT_EQ(first.size, 3);
    EXPECT_EQ(first, FileStabilityGate::sampleOf(status));

    // A change of a single nanosecond is a different sample.
    FileStabilityGate::Sample touched = first;
    touched.modified += std::chrono::nanoseconds(1);
    EXPECT_NE(touched, first);
    FileStabilityGate::Sample grown = first;
    grown.size += 1;
    EXPECT_NE(grown, first);
}
