#include "AppTestSupport.h"

#include "Core/ClipParseError.h"

#include <gtest/gtest.h>

using namespace AppTest;

namespace {
const QString card = QStringLiteral("/cards/Card");
}

TEST(ViewModelScan, StatusTextsSayWhatTheScanFound) {
    struct Case {
        const char* name;
        QList<QStringList> recordings;
        QStringList skipped;
        int parseErrors;
        QString expected;
    };
    const QList<Case> cases = {
        {"empty folder", {}, {}, 0, "No video segments found in Card."},
        {"only unreadable camera files", {}, {}, 2, "No video segments found in Card."},
        {"one stray file",
         {},
         {"a.mp4"},
         0,
         "No recordings found in Card \u2014 1 file isn't named like a DJI or GoPro recording."},
        {"three stray files",
         {},
         {"a.mp4", "b.mp4", "c.srt"},
         0,
         "No recordings found in Card \u2014 3 files aren't named like DJI or GoPro recordings."},
        {"one single", {{"DJI_0001"}}, {}, 0, "Found 1 segment in 1 group."},
        {"singles only",
         {{"DJI_0001"}, {"DJI_0002"}},
         {"x.mp4"},
         0,
         "Found 2 segments in 2 groups."},
        {"a split and a single",
         {{"DJI_0001", "DJI_0002"}, {"DJI_0003"}},
         {},
         0,
         "Found 3 segments in 2 groups \u2014 1 split recording selected."},
        {"two splits",
         {{"A_0001", "A_0002"}, {"B_0001", "B_0002"}},
         {},
         0,
         "Found 4 segments in 2 groups \u2014 2 split recordings selected."},
    };
    for (const Case& c : cases) {
        ViewModelFixture f;
        FakeCard fake;
        for (qsizetype i = 0; i < c.recordings.size(); ++i) {
            fake.groups.append(group(card, i + 1, c.recordings.at(i)));
        }
        fake.skipped = c.skipped;
        for (int i = 0; i < c.parseErrors; ++i) {
            fake.errors.append(ClipParseError{QUuid::createUuid(), card + "/DJI_9.MP4", "bad"});
        }
        f.cards->insert(card, fake);

        f.vm->scan(card);
        EXPECT_EQ(f.vm->statusMessage(), QStringLiteral("Scanning Card\u2026")) << c.name;
        EXPECT_TRUE(f.vm->isScanning()) << c.name;
        ASSERT_TRUE(f.scan(card)) << c.name;
        EXPECT_EQ(f.vm->statusMessage(), c.expected) << c.name;
        EXPECT_FALSE(f.vm->isScanning()) << c.name;
        EXPECT_EQ(f.vm->parseErrors().size(), c.parseErrors) << c.name;
        EXPECT_EQ(f.vm->skippedFiles(), c.skipped) << c.name;
        EXPECT_EQ(f.vm->publishedGeneration(), f.vm->scanGeneration()) << c.name;
    }
}

TEST(ViewModelScan, ChoosingASourceSetsTheOutputOnlyWhenNoneIsSet) {
    ViewModelFixture f;
    f.vm->setSource(card);
    EXPECT_EQ(f.vm->sourceFolder(), card);
    EXPECT_EQ(f.vm->outputFolder(), card);
    f.vm->setSource(QStringLiteral("/cards/Other"));
    EXPECT_EQ(f.vm->sourceFolder(), QStringLiteral("/cards/Other"));
    EXPECT_EQ(f.vm->outputFolder(), card);
}

TEST(ViewModelScan, OnlyTheNewestScanPublishesWhicheverEndsFirst) {
    ViewModelFixture f;
    FakeCard slow;
    slow.groups = {group("/a", 1, {"OLD_0001", "OLD_0002"})};
    slow.skipped = {"old.mp4"};
    slow.delayMs = 300;
    FakeCard fast;
    fast.groups = {group("/b", 1, {"NEW_0001"})};
    f.cards->insert("/a", slow);
    f.cards->insert("/b", fast);

    f.vm->scan("/a");
    ASSERT_TRUE(f.scan("/b"));
    QTest::qWait(450); // the older discovery ends now and must leave no trace
    EXPECT_EQ(namesOf(f.vm->groups()), QStringList{"NEW_0001"});
    EXPECT_TRUE(f.vm->skippedFiles().isEmpty());
    EXPECT_EQ(f.vm->statusMessage(), QStringLiteral("Found 1 segment in 1 group."));
    EXPECT_EQ(f.vm->publishedGeneration(), 2u);
}

TEST(ViewModelScan, AStartDatePassOvertakenByANewScanIsDropped) {
    ViewModelFixture f;
    f.cards->insert("/a", FakeCard{{group("/a", 1, {"A_0001"})}, {}, {}, {}, 0});
    f.cards->insert("/b", FakeCard{{group("/b", 1, {"B_0001"})}, {}, {}, {}, 0});
    f.dates->byStem = {{"A_0001", QDateTime(QDate(2024, 1, 1), QTime(9, 0), Qt::UTC)}};
    f.dates->delayMs = 300;

    QSignalSpy published(f.vm.get(), &ConversionViewModel::groupsChanged);
    f.vm->scan("/a");
    ASSERT_TRUE(published.wait(1000));
    f.dates->delayMs = 0;
    ASSERT_TRUE(f.scan("/b"));
    QTest::qWait(400);
    EXPECT_EQ(f.vm->startDateRevision(), 1); // the second pass only
    ASSERT_EQ(f.vm->resolvedStartCache().size(), 1);
    EXPECT_EQ(f.vm->resolvedStartCache().begin().value(), std::nullopt);
}

TEST(ViewModelScan, ADateNamingResolvedFirstSurvivesTheLaterPass) {
    ViewModelFixture f;
    f.cards->insert(card, FakeCard{{group(card, 1, {"A_0001"})}, {}, {}, {}, 0});
    const QDateTime warmed(QDate(2024, 1, 1), QTime(9, 0), Qt::UTC);
    f.dates->byStem = {{"A_0001", warmed}};
    f.dates->delayMs = 200;
    QSignalSpy published(f.vm.get(), &ConversionViewModel::groupsChanged);
    f.vm->scan(card);
    ASSERT_TRUE(published.wait(1000));
    // The clip has no file: naming resolves "no date" and keeps that answer.
    EXPECT_EQ(f.vm->resolvedStartDate(f.vm->groups().first()), std::nullopt);
    QSignalSpy revised(f.vm.get(), &ConversionViewModel::startDateRevisionChanged);
    ASSERT_TRUE(revised.wait(1000));
    EXPECT_EQ(f.vm->resolvedStartCache().value(f.vm->groups().first().id()), std::nullopt);
}

TEST(ViewModelScan, ARescanResetsTheListQueryAndSelectsTheSplits) {
    ViewModelFixture f;
    f.cards->insert(
        card,
        FakeCard{
            {group(card, 1, {"A_0001", "A_0002"}), group(card, 2, {"B_0001"})}, {}, {}, {}, 0});
    ASSERT_TRUE(f.scan(card));
    f.vm->setRecordingFilter(ConversionViewModel::RecordingFilter::singles);
    f.vm->setSearchText("B_");
    f.vm->setSort(ConversionViewModel::SortKey::size);
    f.vm->selectAll();

    f.vm->scan(card);
    EXPECT_TRUE(f.vm->selectedGroupIDs().isEmpty());
    EXPECT_TRUE(f.vm->groups().isEmpty());
    EXPECT_FALSE(f.vm->canAddToQueue());
    ASSERT_TRUE(f.scan(card));
    EXPECT_EQ(f.vm->recordingFilter(), ConversionViewModel::RecordingFilter::all);
    EXPECT_EQ(f.vm->searchText(), QString());
    EXPECT_EQ(f.vm->sortKey(), ConversionViewModel::SortKey::found);
    EXPECT_TRUE(f.vm->sortAscending());
    EXPECT_EQ(namesOf(f.vm->selectedGroups()), QStringList{"A_0001 \u2013 A_0002"});
}
