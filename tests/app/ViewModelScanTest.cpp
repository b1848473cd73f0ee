/*
 * Checks the view model's scan. It covers the status text during and after a scan, choosing a
 * source, generations that let only the newest scan publish, the start-date pass that must finish
 * before recordings are shown, and the reset of list query and selection on every rescan. Most
 * tests run on fake cards and fake dates through ViewModelFixture. One test swaps in a view model
 * with real start-date resolution over real files, then removes the files and checks that the
 * dates survive in the view model, its list model and its rename preview.
 */
#include "AppTestSupport.h"

#include "App/RecordingsListModel.h"
#include "Core/ClipParseError.h"
#include "Discovery/RecordingStartResolver.h"

#include "MediaFixture.h"
#include "TestDates.h"

#include <QDir>
#include <QFile>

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
    // Parse errors alone leave the "no video segments" text. Stray files turn it into a count with
    // singular or plural wording, but they go unmentioned once recordings exist. Split recordings
    // are counted as selected because the scan selects them.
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
            // Each error gets a fresh id but the same path.
            fake.errors.append(ClipParseError{QUuid::createUuid(), card + "/DJI_9.MP4", "bad"});
        }
        f.cards->insert(card, fake);

        f.vm->scan(card);
        // Right after scan() starts, the status text and the scanning flag already report the scan
        // in progress.
        EXPECT_EQ(f.vm->statusMessage(), QStringLiteral("Scanning Card\u2026")) << c.name;
        EXPECT_TRUE(f.vm->isScanning()) << c.name;
        ASSERT_TRUE(f.scan(card)) << c.name;
        EXPECT_EQ(f.vm->statusMessage(), c.expected) << c.name;
        EXPECT_FALSE(f.vm->isScanning()) << c.name;
        EXPECT_EQ(f.vm->parseErrors().size(), c.parseErrors) << c.name;
        EXPECT_EQ(f.vm->skippedFiles(), c.skipped) << c.name;
        // The published generation matching the scan generation shows that this scan's result is
        // the one on display.
        EXPECT_EQ(f.vm->publishedGeneration(), f.vm->scanGeneration()) << c.name;
    }
}

TEST(ViewModelScan, ChoosingASourceSetsTheOutputOnlyWhenNoneIsSet) {
    ViewModelFixture f;
    // With no output folder set yet, the source also becomes the output; a later source leaves the
    // output alone.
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
    // The slow card ends about 300 ms after its scan starts, well after the fast scan below.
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
    // Two scans were started, so the fast one is generation 2. The slow result, which arrives
    // later, leaves no groups, skipped files or status behind.
    EXPECT_EQ(f.vm->publishedGeneration(), 2u);
}

TEST(ViewModelScan, AStartDatePassOvertakenByANewScanIsDropped) {
    ViewModelFixture f;
    f.cards->insert("/a", FakeCard{{group("/a", 1, {"A_0001"})}, {}, {}, {}, 0});
    f.cards->insert("/b", FakeCard{{group("/b", 1, {"B_0001"})}, {}, {}, {}, 0});
    f.dates->byStem = {{"A_0001", QDateTime(QDate(2024, 1, 1), QTime(9, 0), Qt::UTC)}};
    // Start dates for /a arrive only after 300 ms, long enough for the scan of /b to overtake that
    // pass.
    f.dates->delayMs = 300;

    f.vm->scan("/a");
    QTest::qWait(50); // /a is found; its start dates are still being resolved
    EXPECT_TRUE(f.vm->isScanning());
    EXPECT_TRUE(f.vm->groups().isEmpty()); // shown only together with its dates
    // Clearing the delay lets the date pass for /b finish at once.
    f.dates->delayMs = 0;
    ASSERT_TRUE(f.scan("/b"));
    QTest::qWait(400);
    EXPECT_EQ(namesOf(f.vm->groups()), QStringList{"B_0001"});
    EXPECT_EQ(f.vm->startDateRevision(), 1); // the second pass only
    // Only the pass for /b reaches the cache: one entry, with no date, because B_0001 has no stem
    // in byStem.
    ASSERT_EQ(f.vm->resolvedStartCache().size(), 1);
    EXPECT_EQ(f.vm->resolvedStartCache().begin().value(), std::nullopt);
}

// A card whose recordings date from their sidecars, their file names or not
// at all, scanned with the real start-date pass; afterwards the card is gone.
TEST(ViewModelScan, StartDatesArriveWithTheRecordingsAndNeedNoFileAfterwards) {
    QuorvelTest::MediaFixture cardFolder;
    // cue builds a one-frame subtitle sidecar whose text carries the given wall-clock time.
    auto cue = [](const char* wallClock) {
        return QByteArray("1\n00:00:00,000 --> 00:00:00,033\n<font>FrameCnt : 1\n") + wallClock +
               "\n</font>\n\n";
    };
    const QString folder = cardFolder.root();
    RecordGroup sidecarBeatsName = group(folder, 1, {"R_0001"});
    sidecarBeatsName.clips[0].srtFilePath =
        cardFolder.writeFile("R_0001.SRT", cue("2023-06-01 10:00:00"));
    // The name date is later than the sidecar's, and the assertion after the scan shows that the
    // sidecar's date wins.
    sidecarBeatsName.clips[0].filenameTimestamp = QuorvelTest::dateComponents(2024, 5, 1, 9, 0, 0);
    RecordGroup sidecarOnly = group(folder, 2, {"S_0001"});
    sidecarOnly.clips[0].srtFilePath =
        cardFolder.writeFile("S_0001.SRT", cue("2023-09-01 08:00:00"));
    RecordGroup nameOnly = group(folder, 3, {"N_0001"});
    nameOnly.clips[0].filenameTimestamp = QuorvelTest::dateComponents(2024, 1, 15, 12, 0, 0);
    // Dated by the file system where it keeps birth times, else not at all:
    // last in date order either way.
    RecordGroup undated = group(folder, 4, {"U_0001"});
    for (const RecordGroup* g : {&sidecarBeatsName, &sidecarOnly, &nameOnly, &undated}) {
        // Each recording gets a video file, so the card holds real files until it is pulled.
        cardFolder.writeFile(g->clips[0].stem + ".MP4", "not really a movie");
    }

    ViewModelFixture f;
    f.cards->insert(folder,
                    FakeCard{{sidecarBeatsName, sidecarOnly, nameOnly, undated}, {}, {}, {}, 0});
    Cards cards = f.cards;
    // The replacement view model takes the fake discovery but no fake start dates, so the real
    // start-date pass runs. f.cards is used through ->, so the lambda's copy refers to the same
    // fake cards.
    f.vm = std::make_unique<ConversionViewModel>(
        *f.queue, [cards](QString path) { return fakeDiscover(cards, path); }); // real dates
    // UTC matches the zone in which the expected dates are resolved below.
    f.vm->setCalendar(QTimeZone::utc());
    RecordingsListModel list(*f.vm);
    QSignalSpy published(f.vm.get(), &ConversionViewModel::groupsChanged);
    ASSERT_TRUE(f.scan(folder));

    // What the resolver says with the card in place is what the scan kept.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    QHash<QString, std::optional<QDateTime>> expected;
    for (const RecordGroup& g : f.vm->groups()) {
        expected.insert(
            g.clips.first().stem,
            RecordingStartResolver::resolve(g.clips.first(), std::nullopt, QTimeZone::utc(), now)
                .date);
    }
    ASSERT_EQ(expected.value("R_0001"), QDateTime(QDate(2023, 6, 1), QTime(10, 0), Qt::UTC));
    // Shown once, with the dates already in.
    ASSERT_EQ(published.size(), 2); // emptied at the start, then published
    EXPECT_EQ(f.vm->startDateRevision(), 1);

    // The card is pulled: sidecars renamed away, videos removed.
    for (const QString& name : QDir(folder).entryList(QDir::Files)) {
        if (name.endsWith(".SRT")) {
            ASSERT_TRUE(QFile::rename(cardFolder.path(name), cardFolder.path(name + ".gone")));
        } else {
            ASSERT_TRUE(QFile::remove(cardFolder.path(name)));
        }
    }

    // With the files gone the view model still returns the same dates, so they come from what the
    // scan stored.
    for (const RecordGroup& g : f.vm->groups()) {
        EXPECT_EQ(f.vm->resolvedStartDate(g), expected.value(g.clips.first().stem))
            << g.displayName().toStdString();
    }
    f.vm->setSort(ConversionViewModel::SortKey::date);
    f.vm->setSort(ConversionViewModel::SortKey::date); // oldest first
    ASSERT_TRUE(f.vm->sortAscending());
    // Ascending date order: June 2023, September 2023, January 2024, then the undated group last.
    EXPECT_EQ(namesOf(f.vm->visibleGroups()),
              (QStringList{"R_0001", "S_0001", "N_0001", "U_0001"}));
    ASSERT_EQ(list.rowCount(), 4);
    for (int row = 0; row < list.rowCount(); ++row) {
        const QString stem = list.groupAt(row).clips.first().stem;
        const std::optional<QDateTime> date = expected.value(stem);
        // The list model's start-date role gives the same date, or an invalid QDateTime for the
        // undated group.
        EXPECT_EQ(list.data(list.index(row), RecordingsListModel::StartDateRole).toDateTime(),
                  date.value_or(QDateTime()))
            << stem.toStdString();
    }
    // Naming takes the same dates.
    f.vm->setRenameEnabled(true);
    RenamePatternEngine::Options options = f.vm->renameOptions();
    options.pattern = QStringLiteral("{date}");
    f.vm->setRenameOptions(options);
    f.vm->selectAll();
    QStringList names;
    for (const auto& row : f.vm->renamePreviewRows(10)) {
        names.append(row.result);
    }
    // The first selected recording is R_0001, so the {date} pattern begins with its sidecar date.
    EXPECT_TRUE(names.first().startsWith("2023-06-01")) << names.join(", ").toStdString();
}

TEST(ViewModelScan, ARescanResetsTheListQueryAndSelectsTheSplits) {
    ViewModelFixture f;
    f.cards->insert(
        card,
        FakeCard{
            {group(card, 1, {"A_0001", "A_0002"}), group(card, 2, {"B_0001"})}, {}, {}, {}, 0});
    ASSERT_TRUE(f.scan(card));
    // A non-default filter, search, sort and selection are set so that the rescan's reset can be
    // seen.
    f.vm->setRecordingFilter(ConversionViewModel::RecordingFilter::singles);
    f.vm->setSearchText("B_");
    f.vm->setSort(ConversionViewModel::SortKey::size);
    f.vm->selectAll();

    // Starting the rescan clears the selection and the groups at once, so nothing can be added
    // until it finishes.
    f.vm->scan(card);
    EXPECT_TRUE(f.vm->selectedGroupIDs().isEmpty());
    EXPECT_TRUE(f.vm->groups().isEmpty());
    EXPECT_FALSE(f.vm->canAddToQueue());
    ASSERT_TRUE(f.scan(card));
    // Afterwards the query is back to all recordings, no search and found order ascending, and
    // only the split is selected.
    EXPECT_EQ(f.vm->recordingFilter(), ConversionViewModel::RecordingFilter::all);
    EXPECT_EQ(f.vm->searchText(), QString());
    EXPECT_EQ(f.vm->sortKey(), ConversionViewModel::SortKey::found);
    EXPECT_TRUE(f.vm->sortAscending());
    EXPECT_EQ(namesOf(f.vm->selectedGroups()), QStringList{"A_0001 \u2013 A_0002"});
}
