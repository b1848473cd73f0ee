/*
 * Checks the watch-folder settings form, which edits a draft copy of stored settings through
 * per-field steppers and passes the draft to a commit callback only when it differs from what it
 * was given. Each test builds a Form, presses stepUp or stepDown, reads valueText or draft, and
 * calls commitIfChanged to see whether anything was recorded. Together they pin each field's range
 * ends, the gigabyte display of the split threshold, and how out-of-range or non-finite stored
 * values are shown and then clamped by the first press.
 */
#include "Views/Models/WatchSettingsForm.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using Field = WatchSettingsForm::Field;

// A form over the given settings that records what it commits.
struct Form {
    // Declared before form so the list is built first and destroyed last, outliving the callback
    // that appends to it.
    QList<WatchFolderSettings> commits;
    WatchSettingsForm form;
    explicit Form(const WatchFolderSettings& settings = WatchFolderSettings::defaults())
        : form(settings, [this](const WatchFolderSettings& s) { commits.append(s); }) {}
};

TEST(WatchSettingsForm, CommitsOnceAndOnlyWhenTheCopyDiffers) {
    {
        Form untouched;
        untouched.form.commitIfChanged();
        EXPECT_TRUE(untouched.commits.isEmpty());
    }
    {
        Form backAndForth;
        backAndForth.form.stepUp(Field::stablePolls);
        EXPECT_EQ(backAndForth.form.valueText(Field::stablePolls), "4");
        backAndForth.form.stepDown(Field::stablePolls);
        backAndForth.form.commitIfChanged();
        EXPECT_TRUE(backAndForth.commits.isEmpty()) << "3 → 4 → 3 is no change";
    }
    {
        // Every field the form does not show travels through unchanged.
        WatchFolderSettings stored = WatchFolderSettings::defaults();
        stored.enabled = true;
        stored.discoverTimeout = 12.5;
        stored.goProSplitFloor = 123;
        stored.goProFinalChapterRatio = 0.5;
        Form raised(stored);
        raised.form.stepUp(Field::quietWindow);
        raised.form.commitIfChanged();
        ASSERT_EQ(raised.commits.size(), 1);
        WatchFolderSettings expected = stored;
        // One press up from the defaults lands quietWindow on 50, and equality with the rest of
        // stored proves nothing else moved.
        expected.quietWindow = 50;
        EXPECT_EQ(raised.commits.first(), expected);
    }
}

TEST(WatchSettingsForm, StepsStopAtEveryRangeEnd) {
    struct Case {
        Field field;
        QString atMinimum;
        QString atMaximum;
    };
    const Case cases[] = {
        {Field::quietWindow, "5 s", "300 s"},
        {Field::stablePolls, "1", "10"},
        {Field::pollInterval, "0.25 s", "5.00 s"},
        {Field::splitThreshold, "0.5 GB", "5.0 GB"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(WatchSettingsForm::stepper(c.field).name.toStdString());
        Form f;
        // 200 presses is more than any field's range holds steps, so the loop ends pinned at the
        // minimum and the extra presses must do nothing.
        for (int i = 0; i < 200; ++i) {
            f.form.stepDown(c.field);
        }
        EXPECT_EQ(f.form.valueText(c.field), c.atMinimum);
        EXPECT_FALSE(f.form.canStepDown(c.field));
        EXPECT_TRUE(f.form.canStepUp(c.field));
        for (int i = 0; i < 200; ++i) {
            f.form.stepUp(c.field);
        }
        EXPECT_EQ(f.form.valueText(c.field), c.atMaximum);
        EXPECT_FALSE(f.form.canStepUp(c.field));
    }
    Form f;
    for (int i = 0; i < 200; ++i) {
        f.form.stepDown(Field::splitThreshold);
    }
    // The minimum is stored as exactly 500,000,000 bytes, the whole number behind "0.5 GB".
    EXPECT_EQ(f.form.draft().splitThreshold, 500'000'000);
}

TEST(WatchSettingsForm, SplitThresholdInGigabytesStoresWholeRoundBytes) {
    Form up;
    // The default reads 3.9 GB; each press moves a tenth of a gigabyte and stores a round
    // whole-byte value, so one press up gives exactly 4,000,000,000.
    EXPECT_EQ(up.form.valueText(Field::splitThreshold), "3.9 GB");
    up.form.stepUp(Field::splitThreshold);
    EXPECT_EQ(up.form.draft().splitThreshold, 4'000'000'000);
    EXPECT_EQ(up.form.valueText(Field::splitThreshold), "4.0 GB");

    Form down;
    down.form.stepDown(Field::splitThreshold);
    down.form.stepDown(Field::splitThreshold);
    EXPECT_EQ(down.form.draft().splitThreshold, 3'700'000'000) << "not 3,699,999,999";
    EXPECT_EQ(down.form.valueText(Field::splitThreshold), "3.7 GB");

    // Shown rounded, stored as it is until a press.
    WatchFolderSettings stored = WatchFolderSettings::defaults();
    stored.splitThreshold = 3'950'000'000;
    Form odd(stored);
    // 3.95 rounds up to 4.0 only in the text; with no press the draft still equals the stored
    // settings, so nothing commits.
    EXPECT_EQ(odd.form.valueText(Field::splitThreshold), "4.0 GB");
    odd.form.commitIfChanged();
    EXPECT_TRUE(odd.commits.isEmpty());
    EXPECT_EQ(odd.form.draft().splitThreshold, 3'950'000'000);
}

TEST(WatchSettingsForm, StoredValuesOutsideTheRangeShowAsTheyAreAndAPressClampsThem) {
    WatchFolderSettings stored = WatchFolderSettings::defaults();
    stored.quietWindow = 47.9;
    stored.requiredStablePolls = 40;
    stored.pollInterval = 0.1;
    Form f(stored);
    // Out-of-range stored values show unclamped, and the seconds text truncates: 47.9 reads 47,
    // not 48.
    EXPECT_EQ(f.form.valueText(Field::quietWindow), "47 s");
    EXPECT_EQ(f.form.valueText(Field::stablePolls), "40");
    EXPECT_EQ(f.form.valueText(Field::pollInterval), "0.10 s");

    // A press clamps first: 40 polls stepping up lands on the maximum 10, and 0.1 s stepping down
    // lands on the minimum 0.25.
    f.form.stepUp(Field::stablePolls);
    EXPECT_EQ(f.form.draft().requiredStablePolls, 10);
    f.form.stepDown(Field::pollInterval);
    EXPECT_EQ(f.form.draft().pollInterval, 0.25);
    f.form.stepUp(Field::quietWindow);
    // 47.9 is already in range, so one step of 5 keeps its fraction: 52.9.
    EXPECT_EQ(f.form.draft().quietWindow, 52.9);

    // NaN, infinity and a finite value too large to show all read as an em dash, and one press
    // must still leave a finite value between 5 and 300.
    for (double unshowable : {std::nan(""), std::numeric_limits<double>::infinity(), 1e300}) {
        WatchFolderSettings odd = WatchFolderSettings::defaults();
        odd.quietWindow = unshowable;
        Form g(odd);
        EXPECT_EQ(g.form.valueText(Field::quietWindow), "\u2014");
        g.form.stepUp(Field::quietWindow);
        EXPECT_TRUE(std::isfinite(g.form.draft().quietWindow));
        EXPECT_GE(g.form.draft().quietWindow, 5);
        EXPECT_LE(g.form.draft().quietWindow, 300);
    }
}

} // namespace
