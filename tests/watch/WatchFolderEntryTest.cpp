/*
 * Tests the JSON forms of watch folder settings, group states and entries, and checks output
 * destination resolution against real folders and permissions. Settings decode key by key: a
 * missing or null key takes its default, unknown keys are ignored, and a wrong type fails the
 * whole decode. Group states decode all or nothing. Entries require some keys and leave the output
 * fields out when they are absent.
 */
#include "Watch/WatchFolderEntry.h"
#include "Platform/Bookmark.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Text that is not a JSON object yields an empty object, which the decoders treat like "{}".
QJsonObject parse(const QByteArray& text) {
    return QJsonDocument::fromJson(text).object();
}

} // namespace

// Each case pairs an input with the expected settings; an empty optional means decoding must fail.
TEST(WatchFolderSettings, DecodesKeyByKeyAndFailsOnWrongTypes) {
    struct Case {
        const char* json;
        std::optional<WatchFolderSettings> expected; // none: fails
    };
    WatchFolderSettings quiet10;
    quiet10.quietWindow = 10;
    const Case cases[] = {
        {"{}", WatchFolderSettings::defaults()},
        {R"({"quietWindow":10})", quiet10},
        {R"({"splitThreshold":null})", WatchFolderSettings::defaults()},
        {R"({"requiredStablePolls":2.5})", std::nullopt},
        {R"({"enabled":"yes"})", std::nullopt},
        {R"({"pollInterval":"fast"})", std::nullopt},
        {R"({"unknown":[1,2]})", WatchFolderSettings::defaults()},
    };
    // Both success and failure are checked, and values are compared only when both sides expect
    // success.
    for (const Case& c : cases) {
        const auto decoded = WatchFolderSettings::fromJson(parse(c.json));
        EXPECT_EQ(decoded.ok(), c.expected.has_value()) << c.json;
        if (decoded.ok() && c.expected) {
            EXPECT_EQ(decoded.value(), *c.expected) << c.json;
        }
    }
    // The split limits are checked in bytes: 3.9 GB for DJI and 9.5 GB as the GoPro floor.
    const WatchFolderSettings d = WatchFolderSettings::defaults();
    EXPECT_EQ(d.splitThreshold, 3'900'000'000);
    EXPECT_EQ(d.goProSplitFloor, 9'500'000'000);
    const QJsonObject written = d.toJson();
    // Writing emits all eight settings keys, including the default enabled = false, and the result
    // decodes back to equal settings.
    EXPECT_EQ(written.size(), 8);
    EXPECT_EQ(written.value("enabled"), QJsonValue(false));
    EXPECT_EQ(WatchFolderSettings::fromJson(written).value(), d);
    WatchFolderSettings other = d;
    other.pollInterval = 0.8;
    EXPECT_NE(other, d);
}

// A single unknown state ("queued") empties the whole map instead of dropping only that key; bad
// text or a missing file also gives an empty map.
TEST(WatchFolderSettings, GroupStatesAreAllOrNothing) {
    const auto known = WatchGroupStates::decode(R"({"a":"done","b":"verifyingMetadata"})");
    EXPECT_EQ(known, (QHash<QString, WatchGroupState>{{"a", WatchGroupState::done},
                                                      {"b", WatchGroupState::verifyingMetadata}}));
    EXPECT_TRUE(WatchGroupStates::decode(R"({"a":"done","b":"queued"})").isEmpty());
    EXPECT_TRUE(WatchGroupStates::decode("not json").isEmpty());
    EXPECT_TRUE(WatchGroupStates::read("/nonexistent/watch_group_states.json").isEmpty());
    // Each state's text form parses back to the same state.
    for (WatchGroupState state : WatchGroupStates::allCases()) {
        EXPECT_EQ(WatchGroupStates::fromText(WatchGroupStates::text(state)), state);
    }
}

TEST(WatchFolderEntry, JsonFormIsStrictWhereItMustBe) {
    WatchFolderEntry entry;
    entry.id = QUuid::createUuid();
    entry.rootBookmark = QByteArray("\x01\x02root", 6);
    entry.rootPath = "/media/card";
    entry.enabled = true;
    // The output bookmark and path are optional and are left out of the JSON when unset.
    const QJsonObject bare = entry.toJson();
    EXPECT_FALSE(bare.contains("outputBookmark"));
    EXPECT_FALSE(bare.contains("outputPath"));
    // The id is written as upper-case text without braces.
    EXPECT_EQ(bare.value("id").toString(), entry.id.toString(QUuid::WithoutBraces).toUpper());
    EXPECT_EQ(WatchFolderEntry::fromJson(bare).value(), entry);

    WatchFolderEntry withOutput = entry;
    withOutput.outputBookmark = QByteArray("out");
    withOutput.outputPath = "/home/me/Out";
    EXPECT_EQ(WatchFolderEntry::fromJson(withOutput.toJson()).value(), withOutput);

    WatchFolderEntry oneByte = entry;
    // Changing a single byte of the root bookmark makes the entries unequal, so bookmarks compare
    // byte for byte.
    oneByte.rootBookmark[0] = 0x03;
    EXPECT_NE(oneByte, entry);

    // Helper that removes the key when given Undefined and otherwise sets it, then decodes the
    // result.
    auto changed = [&](const char* key, const QJsonValue& value) {
        QJsonObject object = bare;
        if (value.isUndefined()) {
            object.remove(key);
        } else {
            object.insert(key, value);
        }
        return WatchFolderEntry::fromJson(object);
    };
    // Removing enabled or settings, giving rootPath a non-string, or nesting a bad settings object
    // each fails the decode; a null outputPath is read as absent.
    EXPECT_FALSE(changed("enabled", QJsonValue::Undefined).ok());
    EXPECT_FALSE(changed("rootPath", 7).ok());
    EXPECT_FALSE(changed("settings", QJsonValue::Undefined).ok());
    EXPECT_FALSE(changed("settings", QJsonObject{{"requiredStablePolls", 2.5}}).ok());
    const auto nullPath = changed("outputPath", QJsonValue::Null);
    ASSERT_TRUE(nullPath.ok());
    EXPECT_EQ(nullPath.value().outputPath, std::nullopt);
}

TEST(WatchFolderEntry, OutputDestinationOnRealFolders) {
    QTemporaryDir dir;
    const QString out = dir.filePath("Out");
    ASSERT_TRUE(QDir().mkpath(out));
    WatchFolderEntry entry;
    using D = WatchFolderEntry::OutputDestination;
    EXPECT_EQ(entry.resolveOutputDestination(), D::unconfigured());
    entry.outputPath = out;
    // A path without a bookmark resolves to unavailable, never to that path.
    EXPECT_EQ(entry.resolveOutputDestination(), D::unavailable()); // a path alone is never used
    entry.outputBookmark = Bookmark::createData(out);
    EXPECT_EQ(entry.resolveOutputDestination(), D::resolvedAt(QDir(out).canonicalPath()));

    const QByteArray native = QFile::encodeName(out);
    // The effective root user bypasses these permission bits, so the expected result flips for
    // root.
    const bool root = ::geteuid() == 0; // root may write and enter any folder
    ::chmod(native.constData(), 0555);
    EXPECT_EQ(entry.resolveOutputDestination() == D::unavailable(), !root) << "read-only";
    ::chmod(native.constData(), 0666);
    EXPECT_EQ(entry.resolveOutputDestination() == D::unavailable(), !root) << "not searchable";
    ::chmod(native.constData(), 0755);

    ASSERT_TRUE(QDir(out).removeRecursively());
    EXPECT_EQ(entry.resolveOutputDestination(), D::unavailable()) << "missing";
    QFile file(out);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    // A regular file at the output path is rejected both directly and through the bookmark.
    EXPECT_FALSE(WatchFolderEntry::isUsableOutputDirectory(out)) << "a file";
    EXPECT_EQ(entry.resolveOutputDestination(), D::unavailable()) << "a file";
}
