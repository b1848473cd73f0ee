/*
 * Checks the view model's list query over one fake card. It covers how sort keys and repeated
 * clicks order the visible recordings, how the split/single filter and the search text narrow
 * them, and how selection reaches recordings that the query hides. Each case builds a fresh
 * ListFixture, which fills the fake card, the sizes and the start dates before it scans, so no
 * state passes from one case to the next. order() then reads back the group indices in their
 * visible order.
 */
#include "AppTestSupport.h"

#include <gtest/gtest.h>

using namespace AppTest;
using SortKey = ConversionViewModel::SortKey;
using Filter = ConversionViewModel::RecordingFilter;

namespace {

const QString card = QStringLiteral("/cards/Card");

// Five recordings with sizes, durations and dates that order differently
// under each key; two share a duration, one has no date.
struct ListFixture : ViewModelFixture {
    ListFixture() {
        FakeCard fake;
        fake.groups = {group(card, 1, {"DJI_0010"}, 30),             // 10 MB, dated Mar 3
                       group(card, 2, {"dji_0009", "dji_0011"}, 5),  // 30 MB, undated
                       group(card, 3, {"DJI_0100"}, 30),             // 20 MB, dated Mar 1
                       group(card, 4, {"GX010042", "GX020042"}, 60), // 5 MB, dated Mar 2
                       group(card, 5, {"DJI_0002"}, 2)};             // 40 MB, undated
        // Sizes are in megabytes and the shift below turns them into bytes, so 10 << 20 is
        // 10485760.
        const QList<qint64> megabytes = {10, 30, 20, 5, 40};
        for (qsizetype i = 0; i < fake.groups.size(); ++i) {
            const auto& clips = fake.groups.at(i).clips;
            // Only the first clip's video path gets a size, so a two-clip group such as group 2 is
            // sized by that one entry.
            fake.sizes.insert(clips.first().videoFilePath, megabytes.at(i) << 20);
        }
        cards->insert(card, fake);
        // Groups 2 and 5 have no stem here, which makes them the undated ones.
        dates->byStem = {{"DJI_0010", QDateTime(QDate(2024, 3, 3), QTime(10, 0), Qt::UTC)},
                         {"DJI_0100", QDateTime(QDate(2024, 3, 1), QTime(10, 0), Qt::UTC)},
                         {"GX010042", QDateTime(QDate(2024, 3, 2), QTime(10, 0), Qt::UTC)}};
        scan(card);
    }
    QList<qint64> order() const {
        QList<qint64> out;
        for (const RecordGroup& g : vm->visibleGroups()) {
            out.append(g.groupIndex);
        }
        return out;
    }
};

} // namespace

TEST(ViewModelList, SortKeysDirectionsAndTieBreaks) {
    struct Case {
        QList<SortKey> clicks;
        bool ascending;
        QList<qint64> order;
    };
    // Worked orders: by name ascending the stems read DJI_0002, dji_0009, DJI_0010, DJI_0100,
    // GX010042, which is 5, 2, 1, 3, 4. By size descending, 40, 30, 20, 10 and 5 MB give 5, 2, 3,
    // 1, 4. A second click on the same key flips the direction, except for found. Moving from name
    // to size starts size at its own descending default. The tie between groups 1 and 3 follows
    // the direction.
    const QList<Case> cases = {
        {{}, true, {1, 2, 3, 4, 5}},
        {{SortKey::found, SortKey::found}, true, {1, 2, 3, 4, 5}}, // direction ignored
        // Numbers in names by value, case ignored.
        {{SortKey::name}, true, {5, 2, 1, 3, 4}},
        {{SortKey::name, SortKey::name}, false, {4, 3, 1, 2, 5}},
        // Newest first; undated last in discovery order, both ways.
        {{SortKey::date}, false, {1, 4, 3, 2, 5}},
        {{SortKey::date, SortKey::date}, true, {3, 4, 1, 2, 5}},
        // Longest first; the equal durations of 1 and 3 fall back to index.
        {{SortKey::duration}, false, {4, 3, 1, 2, 5}},
        {{SortKey::duration, SortKey::duration}, true, {5, 2, 1, 3, 4}},
        {{SortKey::size}, false, {5, 2, 3, 1, 4}},
        {{SortKey::name, SortKey::size}, false, {5, 2, 3, 1, 4}},
    };
    for (const Case& c : cases) {
        ListFixture f;
        for (SortKey key : c.clicks) {
            f.vm->setSort(key);
        }
        // value(0) yields a default key when clicks is empty, so the first case still prints a
        // key.
        EXPECT_EQ(f.vm->sortAscending(), c.ascending) << int(c.clicks.value(0));
        EXPECT_EQ(f.order(), c.order) << int(c.clicks.value(0)) << " x" << c.clicks.size();
    }
}

TEST(ViewModelList, ACachedNoDateWinsOverTheEmbeddedDate) {
    ListFixture f;
    // groups.at(1) is group 2, which the cache records as having no date.
    QList<RecordGroup> groups = f.vm->groups();
    // An embedded date counts only while the cache holds no entry.
    RecordGroup undated = groups.at(1);
    undated.clips.first().creationDate = QDateTime(QDate(2030, 1, 1), QTime(0, 0), Qt::UTC);
    EXPECT_FALSE(f.vm->sortField(undated).date.has_value());
    RecordGroup unknown = undated;
    // A fresh clip id makes the group unknown to the cache, so the embedded creation date is used
    // instead.
    unknown.clips.first().id = QUuid::createUuid();
    EXPECT_EQ(f.vm->sortField(unknown).date, undated.clips.first().creationDate);
}

TEST(ViewModelList, FilterAndSearch) {
    struct Case {
        Filter filter;
        QString search;
        QList<qint64> order;
    };
    // Splits are the groups with more than one clip, 2 and 4. Search trims blanks, ignores case
    // and matches any clip's file name or the display name, which joins the stems with an en dash.
    const QList<Case> cases = {
        {Filter::splits, "", {2, 4}},
        {Filter::singles, "", {1, 3, 5}},
        {Filter::all, " \t gx02 \t", {4}},      // a later clip's file name, any case
        {Filter::all, "0009 \u2013 dji", {2}},  // the display name
        {Filter::all, "   ", {1, 2, 3, 4, 5}},  // blanks are no search
        {Filter::all, ".mp4", {1, 2, 3, 4, 5}}, // file names carry their extension
        {Filter::singles, "GX", {}},
        {Filter::all, "nothing", {}},
    };
    for (const Case& c : cases) {
        ListFixture f;
        f.vm->setRecordingFilter(c.filter);
        f.vm->setSearchText(c.search);
        EXPECT_EQ(f.order(), c.order) << c.search.toStdString();
        // The segment total counts all seven clips (1+2+1+2+1), whatever the filter and search
        // hide.
        EXPECT_EQ(f.vm->totalSegmentCount(), 7);
    }
}

TEST(ViewModelList, SelectionKeepsHiddenRecordingsAndFollowsTheOperations) {
    ListFixture f;
    EXPECT_EQ(f.vm->selectedGroupIDs().size(), 2); // the splits, after the scan
    // The search leaves only group 3 visible, yet selectAll below selects all five recordings,
    // hidden ones included.
    f.vm->setSearchText("DJI_0100");
    f.vm->selectAll();
    EXPECT_EQ(f.vm->selectedGroupIDs().size(), 5);
    f.vm->setRecordingFilter(Filter::splits);
    EXPECT_EQ(f.vm->selectedGroups().size(), 5);

    // selectSingles replaces the selection rather than adding to it, so the five selected become
    // the three single-clip groups.
    f.vm->selectSingles();
    QList<qint64> singles;
    for (const RecordGroup& g : f.vm->selectedGroups()) {
        singles.append(g.groupIndex);
    }
    EXPECT_EQ(singles, (QList<qint64>{1, 3, 5}));

    const RecordGroup second = f.vm->groups().at(1);
    const QSet<QUuid> before = f.vm->selectedGroupIDs();
    f.vm->toggleSelection(second);
    EXPECT_TRUE(f.vm->selectedGroupIDs().contains(second.id()));
    f.vm->toggleSelection(second);
    EXPECT_EQ(f.vm->selectedGroupIDs(), before);
    f.vm->selectNone();
    EXPECT_TRUE(f.vm->selectedGroups().isEmpty());
}

TEST(ViewModelList, NonEmptyTrimmedTrimsSpacesAndTabsOnly) {
    EXPECT_EQ(nonEmptyTrimmed(" \tab c\t "), QStringLiteral("ab c"));
    // No-break space and em space count as spaces too; the newlines in the next case do not, so
    // that text comes back unchanged.
    EXPECT_EQ(nonEmptyTrimmed("\u00a0x\u2003"), QStringLiteral("x"));
    EXPECT_EQ(nonEmptyTrimmed("\nx\n"), QStringLiteral("\nx\n"));
    EXPECT_EQ(nonEmptyTrimmed(" \t "), std::nullopt);
    EXPECT_EQ(nonEmptyTrimmed(""), std::nullopt);
}
