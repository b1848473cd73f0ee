/*
 * Tests for the rename pattern engine and the stored rename templates: how tokens expand, how the
 * counter is padded, how the result is cleaned into a single file name, how unique names ignore
 * letter case, and how templates load from and save back to a settings file. Each settings test
 * works on its own temporary INI file, so no stored value carries from one test to the next.
 */
#include "App/RenamePatternEngine.h"
#include "App/RenameTemplates.h"

#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The start moment most cases render; its {date} and {time} forms are what appear in the expected
// strings below.
const QDateTime start(QDate(2024, 3, 5), QTime(14, 7, 9), Qt::UTC);

// Wraps the engine with UTC as the calendar and a default original name, so each case varies only
// the pattern, the date, the index and the counter's first number and digit count, which travel
// braced together with the pattern.
QString render(const QString& pattern, std::optional<QDateTime> date = start, qint64 index = 0,
               qint64 from = 1, qint64 digits = 3,
               const QString& name = QStringLiteral("DJI_20240305140709_0001_D")) {
    return RenamePatternEngine::render(name, date, {pattern, from, digits}, index,
                                       QTimeZone::utc());
}

} // namespace

TEST(RenamePatternEngine, RendersTokensAndCleansTheResult) {
    struct Case {
        QString pattern;
        std::optional<QDateTime> date;
        qint64 index, from, digits;
        QString expected;
    };
    // The counter shows from plus index, zero-padded to digits: index 2 from 1 gives 003, index 5
    // from 998 gives 1003 with no truncation, from -1 gives -01 because the sign counts toward the
    // width, and a width of 0 or below leaves 5 unpadded. Slashes and colons become hyphens,
    // misspelled or spaced tokens stay literal, and a missing date renders both tokens as empty
    // text.
    const QList<Case> cases = {
        {"{name}_{date}_joined", start, 0, 1, 3, "DJI_20240305140709_0001_D_2024-03-05_joined"},
        {"{date}_{time}", start, 0, 1, 3, "2024-03-05_14.07.09"},
        {"{date}_{time}", std::nullopt, 0, 1, 3, "_"},
        {"{date}_flight_{###}", start, 0, 1, 3, "2024-03-05_flight_001"},
        {"{date}_flight_{###}", start, 2, 1, 3, "2024-03-05_flight_003"},
        {"x_{###}", start, 5, 998, 3, "x_1003"},
        {"x_{###}", start, 0, -1, 3, "x_-01"},
        {"x_{###}", start, 4, 1, 0, "x_5"},
        {"x_{###}", start, 4, 1, -2, "x_5"},
        {"a/b:c", start, 0, 1, 3, "a-b-c"},
        {"a//b", start, 0, 1, 3, "a--b"},
        {"{Name}_{##}_{ date}", start, 0, 1, 3, "{Name}_{##}_{ date}"},
        {"   ", start, 0, 1, 3, "DJI_20240305140709_0001_D"},
        {" {time} ", std::nullopt, 0, 1, 3, "DJI_20240305140709_0001_D"},
        // Never a hidden file, never a step out of the folder.
        {".{date}", start, 0, 1, 3, "2024-03-05"},
        {"../{date}", start, 0, 1, 3, "-2024-03-05"},
        {"..", start, 0, 1, 3, "DJI_20240305140709_0001_D"},
    };
    // A result that is blank or only dots falls back to the original name, and leading dots are
    // dropped, so ../ becomes a leading hyphen. The pattern is streamed into the failure message
    // to tell the cases apart.
    for (const Case& c : cases) {
        EXPECT_EQ(render(c.pattern, c.date, c.index, c.from, c.digits), c.expected)
            << c.pattern.toStdString();
    }
    // Token text carried in by the name is expanded by the later steps.
    EXPECT_EQ(render("{name}", start, 0, 1, 3, "a{date}"), "a2024-03-05");
    // The calendar decides the wall clock.
    EXPECT_EQ(RenamePatternEngine::render("n", start, {"{date} {time}", 1, 3}, 0,
                                          QTimeZone(QByteArray("Asia/Tokyo"))),
              "2024-03-05 23.07.09");
}

TEST(RenamePatternEngine, UniqueNamesIgnoreLetterCase) {
    RenamePatternEngine::TakenNames taken;
    EXPECT_EQ(RenamePatternEngine::uniqueName("clip", taken), "clip");
    taken.insert("CLIP");
    taken.insert("clip_2");
    EXPECT_TRUE(RenamePatternEngine::isTaken("Clip", taken));
    // With CLIP and clip_2 taken, the base name collides without regard to case and clip_2 is also
    // taken, so the first free candidate is clip_3.
    EXPECT_EQ(RenamePatternEngine::uniqueName("clip", taken), "clip_3");
}

TEST(RenameTemplates, LoadAddRemoveAndCanSave) {
    QTemporaryDir dir;
    QSettings settings(dir.filePath("s.ini"), QSettings::IniFormat);
    // With no stored value, loading yields the empty templates.
    EXPECT_EQ(RenameTemplates::load(settings), RenameTemplates::empty());

    // Values that are not JSON, lack a patterns array, or hold a non-string entry all load as
    // empty rather than in part.
    const QList<QByteArray> unreadable = {"{}", R"({"patterns":"x"})", R"({"patterns":[1]})",
                                          "not json"};
    for (const QByteArray& bytes : unreadable) {
        settings.setValue(RenameTemplates::settingsKey, bytes);
        EXPECT_EQ(RenameTemplates::load(settings), RenameTemplates::empty()) << bytes.data();
    }

    // Loading keeps the entries exactly, whitespace and duplicates included; remove then drops
    // every entry equal to the text, leaving only the one with a leading space.
    settings.setValue(RenameTemplates::settingsKey, QByteArray(R"({"patterns":["a"," a","a"]})"));
    RenameTemplates templates = RenameTemplates::load(settings);
    EXPECT_EQ(templates.patterns, (QStringList{"a", " a", "a"})); // as stored
    templates.remove("a");
    EXPECT_EQ(templates.patterns, QStringList{" a"});

    templates = {};
    // add trims surrounding whitespace before storing, and adding a pattern already stored leaves
    // one copy; canSave refuses a pattern that, once trimmed, is already stored, equals a preset,
    // or is blank.
    templates.add("  {date}_x  ");
    EXPECT_EQ(templates.patterns, QStringList{"{date}_x"});
    EXPECT_FALSE(templates.canSave("{date}_x"));
    EXPECT_FALSE(templates.canSave("  {date}_x "));
    templates.add("{date}_x");
    EXPECT_EQ(templates.patterns.size(), 1);
    for (const auto& preset : RenameTemplates::presets()) {
        EXPECT_FALSE(templates.canSave(preset.pattern));
        EXPECT_TRUE(templates.canSave(preset.pattern + "x"));
    }
    EXPECT_FALSE(templates.canSave(" \t"));

    // A save followed by a load gives back equal templates.
    templates.save(settings);
    EXPECT_EQ(RenameTemplates::load(settings), templates);
}

TEST(RenameTemplates, SavingOverAnUnreadableValueKeepsItsBytes) {
    QTemporaryDir dir;
    QSettings settings(dir.filePath("s.ini"), QSettings::IniFormat);
    const QByteArray damaged = R"({"patterns":["kept", 3]})";
    settings.setValue(RenameTemplates::settingsKey, damaged);
    // The damaged value loads as empty, so the templates built here hold only the patterns added
    // afterwards.
    RenameTemplates templates = RenameTemplates::load(settings);
    templates.add("new");
    templates.save(settings);
    templates.add("newer");
    templates.save(settings); // the value now reads: nothing more to keep

    // The first save copies the unreadable bytes to a key named after the settings key with an
    // .unreadable- suffix; the second save finds a readable value and copies nothing, so exactly
    // one such key exists.
    QStringList kept;
    for (const QString& key : settings.allKeys()) {
        if (key.startsWith(RenameTemplates::settingsKey + ".unreadable-")) {
            kept.append(key);
            EXPECT_EQ(settings.value(key).toByteArray(), damaged);
        }
    }
    EXPECT_EQ(kept.size(), 1);
    EXPECT_EQ(RenameTemplates::load(settings).patterns, (QStringList{"new", "newer"}));
}
