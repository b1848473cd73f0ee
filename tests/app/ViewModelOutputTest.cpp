/*
 * Checks how the view model turns selected recordings into queue jobs. It covers the status
 * message after adding, duplicate detection across rescans, default and renamed destination names,
 * the rename preview, when adding is allowed, the delayed prompt to move pending jobs to a new
 * output folder, and the source identities that jobs carry. OutputFixture makes a real temporary
 * output folder with a Card subfolder, registers that subfolder as a fake card, and sets it as
 * source and the temporary root as output. It then waits for the scan, so each test starts from a
 * published scan.
 */
#include "AppTestSupport.h"

#include "MediaFixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace AppTest;

namespace {

struct OutputFixture : ViewModelFixture {
    QTemporaryDir out;
    // card is built from out, so out must stay declared before it, because members are initialised
    // in declaration order.
    QString card = out.filePath("Card");

    OutputFixture(const QList<RecordGroup>& groups) {
        QDir().mkpath(card);
        // Only the groups are filled in; the other fields of the fake card stay empty or zero.
        cards->insert(card, FakeCard{groups, {}, {}, {}, 0});
        // Setting the source starts a scan, and the output is the temporary root, so every
        // destination lands beside the Card folder.
        vm->setSource(card);
        vm->setOutputFolder(out.path());
        // The spy waits up to two seconds for the scan to finish.
        QSignalSpy done(vm.get(), &ConversionViewModel::scanTaskFinished);
        done.wait(2000);
    }
    // Only the file names are kept, in queue order, so cases can compare names without the
    // temporary path.
    QStringList destinations() const {
        QStringList names;
        for (const ConversionJob& job : queue->jobs()) {
            names.append(QFileInfo(job.destinationPathString).fileName());
        }
        return names;
    }
};

} // namespace

TEST(ViewModelOutput, AddingReportsWhatWasAddedAndSkipped) {
    OutputFixture f({group("/c", 1, {"A_0001", "A_0002"}), group("/c", 2, {"B_0001", "B_0002"}),
                     group("/c", 3, {"C_0001"})});
    // The scan selected both splits; clearing and then toggling leaves only group 1 selected.
    f.vm->selectNone();
    f.vm->toggleSelection(f.vm->groups().at(0));
    f.vm->addSelectedToQueue();
    EXPECT_EQ(f.vm->statusMessage(), QStringLiteral("Added 1 job to the queue."));
    // A successful add clears the selection.
    EXPECT_TRUE(f.vm->selectedGroupIDs().isEmpty());

    f.vm->selectAll();
    // Group 1 is already queued, so of the three selected, two are added and one is skipped. The
    // message has no skip clause when nothing was skipped.
    f.vm->addSelectedToQueue();
    EXPECT_EQ(f.vm->statusMessage(),
              QStringLiteral("Added 2 jobs to the queue. Skipped 1 already queued."));
    f.vm->selectAll();
    f.vm->addSelectedToQueue();
    EXPECT_EQ(f.vm->statusMessage(),
              QStringLiteral("Added 0 jobs to the queue. Skipped 3 already queued."));
    ASSERT_EQ(f.queue->jobs().size(), 3);
    EXPECT_FALSE(f.queue->isProcessing()); // adding never starts a run

    // The first job is group 1's: it takes its folder name from the card folder, holds both clips,
    // is pending, carries bookmark data for source and output, and has no watch snapshot.
    const ConversionJob& job = f.queue->jobs().first();
    EXPECT_EQ(job.folderName, QStringLiteral("Card"));
    EXPECT_EQ(job.sourceFolderPathString, f.card);
    EXPECT_EQ(job.clips.size(), 2);
    EXPECT_EQ(job.status.type(), JobStatus::Type::pending);
    EXPECT_TRUE(job.sourceBookmarkData.has_value());
    EXPECT_TRUE(job.outputBookmarkData.has_value());
    EXPECT_FALSE(job.watchIdentitySnapshot.has_value());
}

TEST(ViewModelOutput, ARescannedRecordingIsStillRecognisedAsQueued) {
    OutputFixture f({group("/c", 1, {"A_0001", "A_0002"})});
    f.vm->addSelectedToQueue();
    ASSERT_EQ(f.queue->jobs().size(), 1);
    // The rescan gives the clips new ids, yet the same files still count as queued, so matching
    // does not rest on clip ids alone.
    ASSERT_TRUE(f.scan(f.card)); // new clip ids, same files
    ASSERT_EQ(f.vm->selectedGroups().size(), 1);
    f.vm->addSelectedToQueue();
    EXPECT_EQ(f.vm->statusMessage(),
              QStringLiteral("Added 0 jobs to the queue. Skipped 1 already queued."));
    EXPECT_EQ(f.queue->jobs().size(), 1);

    // A finished job does not hold its recording.
    f.queue->updateJob(f.queue->jobs().first().id,
                       [](ConversionJob& job) { job.status = JobStatus::completed(); });
    f.vm->selectAll();
    f.vm->addSelectedToQueue();
    EXPECT_EQ(f.vm->statusMessage(), QStringLiteral("Added 1 job to the queue."));
}

TEST(ViewModelOutput, DefaultNames) {
    struct Case {
        const char* name;
        QString typed;
        bool useFolderName;
        ConversionSettings::OutputContainer container;
        QList<int> selected;
        QStringList expected;
    };
    using C = ConversionSettings::OutputContainer;
    // Worked names: one recording takes its first stem. A batch appends the group index
    // (DJI_0005_2), unless the group has a variant suffix, which replaces the index (DJI_0009_D).
    // A typed name or the folder name replaces the stem. Cleaning turns slashes into dashes and
    // drops leading dots, surrounding blanks and control characters. When nothing remains, as with
    // "...", the name falls back to the stem.
    const QList<Case> cases = {
        {"one, first stem", "", false, C::mp4, {0}, {"DJI_0001.mp4"}},
        {"batch by index", "", false, C::mp4, {0, 1}, {"DJI_0001_1.mp4", "DJI_0005_2.mp4"}},
        {"batch by variant", "", false, C::mov, {0, 2}, {"DJI_0001_1.mov", "DJI_0009_D.mov"}},
        {"typed name", "trip", false, C::mp4, {0, 1}, {"trip_1.mp4", "trip_2.mp4"}},
        {"folder name", "", true, C::mp4, {1}, {"Card.mp4"}},
        // Typed names are cleaned: one visible file inside the output folder.
        {"climbing out", "../x", false, C::mp4, {0}, {"-x.mp4"}},
        {"a slash", "a/b", false, C::mp4, {0}, {"a-b.mp4"}},
        {"hidden", " ..x ", false, C::mp4, {0}, {"x.mp4"}},
        {"only dots", "...", false, C::mp4, {0}, {"DJI_0001.mp4"}},
        {"control characters", "a\tb\x01", false, C::mp4, {0}, {"ab.mp4"}},
    };
    // A fresh fixture per case keeps jobs from earlier cases from being skipped as already queued.
    for (const Case& c : cases) {
        RecordGroup withSuffix = group("/c", 3, {"DJI_0009"});
        withSuffix.variantSuffix = QStringLiteral("D");
        OutputFixture f({group("/c", 1, {"DJI_0001"}), group("/c", 2, {"DJI_0005"}), withSuffix});
        ConversionSettings settings = f.vm->settings();
        settings.outputFilename = c.typed;
        settings.useFolderNameAsFilename = c.useFolderName;
        settings.outputContainer = c.container;
        f.vm->setSettings(settings);
        f.vm->selectNone();
        // The indices are positions in groups(), so 0 and 1 mean groups 1 and 2.
        for (int i : c.selected) {
            f.vm->toggleSelection(f.vm->groups().at(i));
        }
        f.vm->addSelectedToQueue();
        EXPECT_EQ(f.destinations(), c.expected) << c.name;
        // However the name is cleaned, every destination stays directly inside the output folder.
        for (const ConversionJob& job : f.queue->jobs()) {
            EXPECT_EQ(QFileInfo(job.destinationPathString).path(), f.out.path()) << c.name;
        }
    }
}

TEST(ViewModelOutput, RenamedNamesAvoidFilesAndEachOther) {
    OutputFixture f(
        {group("/c", 1, {"clip"}), group("/c", 2, {"clip"}), group("/c", 3, {"other"})});
    // Opening for writing creates an empty file, which the temporary QFile closes at once. Its
    // name differs from the first rename result only in letter case and extension, yet adding
    // treats that name as taken.
    QFile(f.out.filePath("CLIP_2024-03-05_joined.MOV")).open(QIODevice::WriteOnly);
    f.vm->setRenameEnabled(true);
    const QDateTime start(QDate(2024, 3, 5), QTime(14, 7, 9), Qt::UTC);
    // Groups 1 and 2 both have the stem clip, so their renamed names also collide with each other.
    f.dates->byStem = {{"clip", start}, {"other", start}};
    // The rescan lets the new dates be resolved for the groups.
    ASSERT_TRUE(f.scan(f.card));
    f.vm->selectAll();

    // The preview ignores the folder; adding does not.
    QStringList previews;
    // The preview numbers duplicates among themselves (_2) but ignores the file on disk, and
    // renamePreviewRows(n) returns at most n rows.
    for (const auto& row : f.vm->renamePreviewRows(3)) {
        previews.append(row.original + " -> " + row.result);
    }
    EXPECT_EQ(previews, (QStringList{"clip.MP4 -> clip_2024-03-05_joined.mp4",
                                     "clip.MP4 -> clip_2024-03-05_joined_2.mp4",
                                     "other.MP4 -> other_2024-03-05_joined.mp4"}));
    EXPECT_EQ(f.vm->renamePreviewRows(1).size(), 1);
    EXPECT_TRUE(f.vm->renamePreviewRows(0).isEmpty());

    // Adding also avoids the existing file, so both clip names move up to _2 and _3, while other
    // keeps its plain name.
    f.vm->addSelectedToQueue();
    EXPECT_EQ(f.destinations(),
              (QStringList{"clip_2024-03-05_joined_2.mp4", "clip_2024-03-05_joined_3.mp4",
                           "other_2024-03-05_joined.mp4"}));
}

TEST(ViewModelOutput, PreviewNumbersTheFirstSelectedAndUsesTheContainer) {
    OutputFixture f({group("/c", 1, {"a"}), group("/c", 2, {"b"}), group("/c", 3, {"c"}),
                     group("/c", 4, {"d"})});
    // With these options the {###} counter shows 00 for the first selected recording and rises by
    // one per row.
    f.vm->setRenameOptions({"{name}_{###}", 0, 2});
    ConversionSettings settings = f.vm->settings();
    settings.outputContainer = ConversionSettings::OutputContainer::mov;
    f.vm->setSettings(settings);
    f.vm->selectAll();
    QStringList results;
    for (const auto& row : f.vm->renamePreviewRows(3)) {
        results.append(row.result);
    }
    // The extension follows the container set above, .mov, not the source's .MP4.
    EXPECT_EQ(results, (QStringList{"a_00.mov", "b_01.mov", "c_02.mov"}));
}

TEST(ViewModelOutput, CanAddOnlyWithTheNewestScanASelectionAndAnOutput) {
    OutputFixture f({group("/c", 1, {"A_0001", "A_0002"})});
    // After the scan the split is selected, so adding is allowed.
    EXPECT_TRUE(f.vm->canAddToQueue());
    f.vm->selectNone();
    EXPECT_FALSE(f.vm->canAddToQueue());
    f.vm->selectAll();
    // The 200 ms delay keeps the next scan running while the checks below execute. During that
    // time adding is refused and addSelectedToQueue queues nothing.
    f.cards->find(f.card)->delayMs = 200;
    f.vm->scan(f.card);
    EXPECT_FALSE(f.vm->canAddToQueue());
    f.vm->addSelectedToQueue();
    EXPECT_TRUE(f.queue->jobs().isEmpty());
}

TEST(ViewModelOutput, TheApplyPromptAppearsOnlyForPendingJobsElsewhere) {
    OutputFixture f({group("/c", 1, {"A_0001", "A_0002"}), group("/c", 2, {"B_0001", "B_0002"})});
    f.vm->addSelectedToQueue();
    ASSERT_EQ(f.queue->jobs().size(), 2);
    QTemporaryDir other;
    const QString link = other.filePath("link");
    // The symbolic link names the same output folder under another path.
    ASSERT_TRUE(QFile::link(f.out.path(), link));

    struct Case {
        const char* name;
        QString folder;
        bool prompt;
    };
    const QList<Case> cases = {
        {"same folder through a link", link, false},
        {"same folder in other letters", f.out.path().toUpper(), false},
        {"another folder", other.path(), true},
    };
    for (const Case& c : cases) {
        f.vm->setOutputFolder(c.folder);
        // outputFolder keeps the text exactly as given, link or capitals included.
        EXPECT_EQ(f.vm->outputFolder(), c.folder) << c.name;
        EXPECT_FALSE(f.vm->showApplyFolderPrompt()) << c.name; // never at once
        // The prompt only follows a pause, and the 550 ms wait outlasts it.
        QTest::qWait(550);
        // The pending jobs already write to out, so only a genuinely different folder prompts. The
        // link and the upper-cased path are expected to count as the same folder.
        EXPECT_EQ(f.vm->showApplyFolderPrompt(), c.prompt) << c.name;
    }

    // A second choice within the pause decides alone.
    f.vm->setOutputFolder(other.path());
    // Going back to the jobs' own folder before the pause ends cancels the pending prompt.
    f.vm->setOutputFolder(f.out.path());
    QTest::qWait(550);
    EXPECT_FALSE(f.vm->showApplyFolderPrompt());

    f.vm->setOutputFolder(other.path());
    QTest::qWait(550);
    ASSERT_TRUE(f.vm->showApplyFolderPrompt());
    // Applying moves every job's destination into the new folder and hides the prompt.
    f.vm->applyOutputFolderToQueue();
    EXPECT_FALSE(f.vm->showApplyFolderPrompt());
    for (const ConversionJob& job : f.queue->jobs()) {
        EXPECT_EQ(QFileInfo(job.destinationPathString).path(), other.path());
    }
}

// Adding reads no source: each job carries its pieces' identities as the real
// scan read them, in the form the queue records itself, so a piece replaced
// between the scan and the add is refused by the join's check.
TEST(ViewModelOutput, AddedJobsCarryTheIdentitiesTheScanRead) {
    // Real files on disk, a real queue and real discovery are used here, unlike the fakes in the
    // other tests.
    QuorvelTest::MediaFixture card;
    const QString kept = card.makeClip(QStringLiteral("DJI_0001.MP4"));
    const QString swapped = card.makeClip(QStringLiteral("DJI_0002.MP4"));
    QueueTest::Fixture queueFixture;
    auto queue = queueFixture.open();
    // This view model is given only the queue, so the scan below reads the real files.
    ConversionViewModel vm(*queue);
    QSignalSpy done(&vm, &ConversionViewModel::scanTaskFinished);
    vm.setSource(card.root());
    // Real discovery gets up to twenty seconds.
    ASSERT_TRUE(done.wait(20000));
    ASSERT_EQ(vm.groups().size(), 2);

    // The second piece is replaced by another file after the scan.
    ASSERT_TRUE(QFile::remove(swapped));
    // The replacement has other contents than the clip it replaces, and it is written after the
    // scan read the original.
    card.writeFile(QStringLiteral("DJI_0002.MP4"), "another file altogether");
    vm.selectAll();
    vm.addSelectedToQueue();
    ASSERT_EQ(queue->jobs().size(), 2);

    for (const ConversionJob& job : queue->jobs()) {
        const QString piece = job.clips.first().videoFilePath;
        ASSERT_TRUE(job.identifiesEverySource()) << piece.toStdString();
        if (piece == kept) {
            // Capturing identities again from the unchanged file gives the same values that the
            // add stored.
            ConversionJob fresh = job;
            fresh.captureSourceIdentities();
            EXPECT_EQ(job.sourceIdentities, fresh.sourceIdentities);
            EXPECT_EQ(job.firstChangedSource(), std::nullopt);
        } else {
            // The swapped piece is reported by its file name only.
            EXPECT_EQ(job.firstChangedSource(), QStringLiteral("DJI_0002.MP4"));
        }
    }
}
