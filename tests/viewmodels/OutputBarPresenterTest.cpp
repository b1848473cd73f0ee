/*
 * Checks the output bar's text builders and switch lists: button and dialog titles by job count,
 * the explanation that names the chosen folder, and that each switch label writes its own
 * ConversionSettings field through withSwitch.
 */
#include "Views/Models/OutputBarPresenter.h"

#include <gtest/gtest.h>

namespace {

using namespace OutputBarPresenter;

TEST(OutputBarPresenter, AddAndApplyFolderTitlesByCount) {
    struct Case {
        qsizetype count;
        const char* add;
        const char* apply;
    };
    const Case cases[] = {
        {0, "Add to Queue", "Apply new output folder to 0 pending jobs?"},
        {1, "Add 1 to Queue", "Apply new output folder to 1 pending job?"},
        {3, "Add 3 to Queue", "Apply new output folder to 3 pending jobs?"},
        {12, "Add 12 to Queue", "Apply new output folder to 12 pending jobs?"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        EXPECT_EQ(addButtonTitle(c.count), c.add);
        EXPECT_EQ(applyFolderTitle(c.count), c.apply);
    }
}

TEST(OutputBarPresenter, ExplanationNamesOnlyTheChosenFolder) {
    // Without a chosen folder there is no explanation at all.
    EXPECT_FALSE(applyFolderExplanation(std::nullopt).has_value());
    EXPECT_EQ(applyFolderExplanation(QStringLiteral("/media/me/Footage/Exports")),
              QString::fromUtf8("Queued jobs keep the folder they were added with. Apply moves "
                                "the pending ones to “Exports”. Started and finished jobs are "
                                "never changed."));
    struct Case {
        const char* folder;
        const char* named;
    };
    const Case cases[] = {
        {"/media/me/Footage/Exports/", "“Exports”"},
        {"/srv/50%1 off %2", "“50%1 off %2”"}, // placeholders in a name stay as typed
        {"/", "“/”"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        const auto text = applyFolderExplanation(QString::fromUtf8(c.folder));
        ASSERT_TRUE(text.has_value());
        EXPECT_TRUE(text->contains(QString::fromUtf8(c.named))) << text->toStdString();
    }
}

// Each label must write its own setting: a swapped pair would stamp dates
// when the user asked for none.
TEST(OutputBarPresenter, EachSwitchWritesItsOwnSetting) {
    struct Row {
        const char* label;
        // A pointer to a bool member, so each row names the setting it expects the label to
        // change.
        bool ConversionSettings::*field;
    };
    const QList<Row> bar = {
        {"Fix recording date", &ConversionSettings::fixCreationDate},
        {"Timecode from recording time", &ConversionSettings::preserveTimecode},
        {"Stitch telemetry", &ConversionSettings::stitchSRT},
    };
    const QList<Row> more = {
        {"Use source folder name", &ConversionSettings::useFolderNameAsFilename},
        {"Re-encode if segments mismatch", &ConversionSettings::reEncodeOnMismatch},
        {"Delete originals after verify", &ConversionSettings::deleteOriginalsAfterVerify},
    };
    for (const auto& [expected, actual] :
         {std::pair{bar, barSwitches()}, std::pair{more, moreOptionSwitches()}}) {
        // Order matters: rows are compared by index, so the lists must match in length and order.
        ASSERT_EQ(actual.size(), expected.size());
        for (qsizetype i = 0; i < expected.size(); ++i) {
            SCOPED_TRACE(expected[i].label);
            EXPECT_EQ(actual[i].label, QString::fromUtf8(expected[i].label));
            const ConversionSettings defaults;
            ConversionSettings flipped = defaults;
            // The expected result is the defaults with only this field flipped, so a switch that
            // writes any other field fails.
            flipped.*expected[i].field = !(defaults.*expected[i].field);
            EXPECT_EQ(withSwitch(defaults, actual[i], !(defaults.*expected[i].field)), flipped);
            // Setting the switch to its current value must leave the settings unchanged.
            EXPECT_EQ(withSwitch(defaults, actual[i], defaults.*expected[i].field), defaults);
        }
    }
}

} // namespace
