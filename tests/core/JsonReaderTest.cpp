/*
 * Checks JsonReader, which reads typed fields from a QJsonObject. On a failure it records only the
 * first error, and the caller checks ok() once after all its reads. Also checks the JsonForm
 * helpers that write and parse dates and UUIDs.
 */
#include "Core/JsonReader.h"

#include <QJsonDocument>
#include <QTimeZone>

#include <gtest/gtest.h>

namespace {
// Invalid JSON gives an empty object, so each read reports its key as missing.
QJsonObject parse(const char* text) { return QJsonDocument::fromJson(text).object(); }
} // namespace

TEST(JsonReader, ReadsRequiredAndOptionalFieldsStrictly) {
    // 9007199254740993 is 2^53 + 1, which a double cannot hold exactly, so the case fails if the
    // value passes through one. "AAE=" is base64 for the bytes 0x00 0x01.
    JsonReader reader(parse(R"({"name":"a","count":3,"big":9007199254740993,"when":"2024-05-01T12:00:00Z",
                              "id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","nothing":null,"blob":"AAE="})"));
    EXPECT_EQ(reader.string("name"), "a");
    EXPECT_EQ(reader.int64("count"), 3);
    EXPECT_EQ(reader.int64("big"), 9007199254740993LL);
    EXPECT_EQ(reader.date("when"), QDateTime(QDate(2024, 5, 1), QTime(12, 0), Qt::UTC));
    EXPECT_EQ(JsonForm::uuidText(reader.uuid("id")), "E621E1F8-C36C-495A-93FC-0C247A3E6E5F");
    EXPECT_EQ(reader.optionalString("nothing"), std::nullopt);
    EXPECT_EQ(reader.optionalInt64("absent"), std::nullopt);
    EXPECT_EQ(reader.bytes("blob"), QByteArray("\x00\x01", 2));
    EXPECT_TRUE(reader.ok());
}

// Every case makes the same three reads in the same order, and the error message must be the one
// from the first read that failed. Null counts as missing for a required key. Both 1.5 and 1e30
// fail as integers, and a date without "T" or a zone fails as ISO 8601.
TEST(JsonReader, FirstFailureWins) {
    struct Case {
        const char* json;
        const char* expected;
    };
    const Case cases[] = {
        {R"({})", "Missing value for key \"name\""},
        {R"({"name":null})", "Missing value for key \"name\""},
        {R"({"name":5})", "Expected a string for key \"name\""},
        {R"({"name":"x","count":1.5})", "Expected an integer for key \"count\""},
        {R"({"name":"x","count":1e30})", "Expected an integer for key \"count\""},
        {R"({"name":"x","count":2,"when":"2024-05-01 12:00"})", "Expected an ISO 8601 date for key \"when\""},
    };
    for (const Case& c : cases) {
        JsonReader reader(parse(c.json));
        reader.string("name");
        reader.int64("count");
        reader.optionalDate("when");
        ASSERT_FALSE(reader.ok()) << c.json;
        EXPECT_EQ(reader.error().message, c.expected) << c.json;
    }
}

TEST(JsonForm, DatesAreWrittenInUtcWithWholeSeconds) {
    const QDateTime local(QDate(2024, 1, 2), QTime(3, 4, 5, 678), QTimeZone(7200));
    // dateText converts to UTC and drops the milliseconds: 03:04:05.678 at +02:00 becomes
    // 01:04:05Z.
    EXPECT_EQ(JsonForm::dateText(local), "2024-01-02T01:04:05Z");
    EXPECT_EQ(JsonForm::parseDate("2024-01-02T03:04:05+02:00"),
              QDateTime(QDate(2024, 1, 2), QTime(1, 4, 5), Qt::UTC));
    // A date text without an offset or "Z" is refused and not taken as local time.
    EXPECT_EQ(JsonForm::parseDate("2024-01-02T03:04:05"), std::nullopt);
    EXPECT_EQ(JsonForm::parseUuid("not-a-uuid"), std::nullopt);
}
