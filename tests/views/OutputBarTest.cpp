/*
 * Tests the output bar, which shows the output folder, the add-to-queue button, the option
 * switches and their popovers, by driving it with clicks and keys and reading the view model's
 * settings and the queue's jobs. BarFixture builds a view-model fixture, installs a scripted
 * folder chooser so choose clicks return prepared answers, and shows the bar at a fixed width;
 * scanCard and waitForScan give it a card to select from. Jobs keep the settings and folder they
 * were added with, and several tests check that later changes leave them alone except through the
 * apply-folder prompt. The last test checks that a PopoverFrame flips to the anchor's other side
 * when the screen has no room.
 */
#include "ViewsTestSupport.h"

#include "Views/OutputBar.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLineEdit>
#include <QScreen>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace AppTest;

namespace {

struct BarFixture {
    // Declared first, so the temporary folders outlive everything built after it.
    QTemporaryDir dir;
    ViewModelFixture f;
    // These references are bound in declaration order, so they rely on f being declared above
    // them.
    ConversionViewModel& vm = *f.vm;
    QueueManager& queue = *f.queue;
    ViewsTest::ScriptedChooser chooser;
    // Built from vm after it is bound; the chooser is installed only afterwards, in the
    // constructor body.
    OutputBar bar{vm};

    BarFixture() {
        vm.setFolderChooser(&chooser);
        bar.resize(1220, bar.sizeHint().height());
        bar.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&bar));
    }
    QString folder(const QString& name) const {
        const QString path = dir.filePath(name);
        // mkpath also succeeds when the folder already exists, so the same name can be asked for
        // twice.
        QDir().mkpath(path);
        return path;
    }
    // A card of two split recordings and a single, scanned as the source.
    QString scanCard(int delayMs = 0) {
        // Two split recordings (A and B, two clips each) and a single (C); the last value is
        // passed from delayMs.
        const QString card = folder("Card");
        f.cards->insert(card,
                        FakeCard{{group(card, 1, {"A_0001", "A_0002"}),
                                  group(card, 2, {"B_0001", "B_0002"}), group(card, 3, {"C_0001"})},
                                 {},
                                 {},
                                 {},
                                 delayMs});
        vm.setSource(card);
        return card;
    }
    bool waitForScan() {
        // The spy exists before isScanning is read, so a scan that ends just after the check is
        // still caught; with no scan running it returns at once, otherwise it waits up to five
        // seconds.
        QSignalSpy done(&vm, &ConversionViewModel::scanTaskFinished);
        return !vm.isScanning() || done.wait(5000);
    }
    OptionSwitch* switchNamed(const QString& label) const {
        // Looks switches up by label, returning null when none matches.
        for (OptionSwitch* option : bar.switches()) {
            if (option->label() == label) {
                return option;
            }
        }
        return nullptr;
    }
};

ConversionJob job(const QString& folder, const QString& name, JobStatus status) {
    ConversionJob j;
    j.folderName = name;
    // The destination sits directly in the folder, so folders() recovers the folder from it.
    j.destinationPathString = folder + "/" + name + ".mp4";
    j.status = std::move(status);
    return j;
}

QStringList folders(const QueueManager& queue) {
    QStringList out;
    for (const ConversionJob& j : queue.jobs()) {
        // One entry per job, in queue order.
        out.append(QFileInfo(j.destinationPathString).path());
    }
    return out;
}

} // namespace

TEST(OutputBar, TheWellShowsTheChosenFolderAndCancellingKeepsIt) {
    BarFixture s;
    EXPECT_EQ(s.bar.findChild<QVPathWell*>("outputFolder"), s.bar.outputWell());
    EXPECT_EQ(s.bar.findChild<QVButton*>("addToQueue"), s.bar.addButton());
    EXPECT_FALSE(s.bar.outputWell()->path().has_value()); // "No destination"

    const QString exports = s.folder("Exports");
    // The first click gets the Exports folder, the second a cancel.
    s.chooser.answers = {exports, std::nullopt};
    QTest::mouseClick(s.bar.outputWell()->chooseButton(), Qt::LeftButton);
    ASSERT_EQ(s.chooser.requests.size(), 1);
    EXPECT_EQ(s.chooser.requests[0].message, "Choose where to save the joined file(s)");
    EXPECT_TRUE(s.chooser.requests[0].canCreateFolders);
    EXPECT_EQ(s.bar.outputWell()->path(), exports);
    EXPECT_EQ(s.vm.outputFolder(), exports);

    // A cancelled choice still counts as a request but leaves the folder as it was.
    QTest::mouseClick(s.bar.outputWell()->chooseButton(), Qt::LeftButton);
    EXPECT_EQ(s.chooser.requests.size(), 2);
    EXPECT_EQ(s.bar.outputWell()->path(), exports);
}

TEST(OutputBar, AddCountsTheSelectionAndIsEnabledOnlyWhenAddingCanProceed) {
    BarFixture s;
    QVButton* add = s.bar.addButton();
    auto expectAdd = [&](const char* title, bool enabled) {
        EXPECT_EQ(add->text(), title);
        EXPECT_EQ(add->isEnabled(), enabled);
        EXPECT_EQ(s.vm.canAddToQueue(), enabled);
    };
    expectAdd("Add to Queue", false);

    // A scan of its own leaves no output folder: a selection alone is not enough.
    const QString card = s.folder("Card");
    // One split and one single; the scan selects the split, which gives "Add 1" yet stays
    // disabled.
    s.f.cards->insert(
        card,
        FakeCard{
            {group(card, 1, {"A_0001", "A_0002"}), group(card, 2, {"C_0001"})}, {}, {}, {}, 0});
    ASSERT_TRUE(s.f.scan(card));
    expectAdd("Add 1 to Queue", false);

    // While the 300 ms scan runs the selection is empty again.
    s.vm.setSource(s.scanCard(300));
    expectAdd("Add to Queue", false); // a scan runs and the selection is gone
    // While scanning the other controls stay usable.
    EXPECT_TRUE(s.bar.gearButton()->isEnabled());
    EXPECT_TRUE(s.bar.outputWell()->chooseButton()->isEnabled());
    for (OptionSwitch* option : s.bar.switches()) {
        EXPECT_TRUE(option->toggle()->isEnabled()) << option->label().toStdString();
    }
    ASSERT_TRUE(s.waitForScan());
    // After the scan the card's two splits are selected.
    expectAdd("Add 2 to Queue", true);
    s.vm.selectAll();
    expectAdd("Add 3 to Queue", true);

    // All three recordings go into the queue and the selection empties.
    QTest::mouseClick(add, Qt::LeftButton);
    EXPECT_EQ(s.queue.jobs().size(), 3);
    expectAdd("Add to Queue", false);
    // Queued recordings still count: adding skips them, the title does not.
    s.vm.selectSplits();
    expectAdd("Add 2 to Queue", true);
}

TEST(OutputBar, SwitchesShowAndWriteTheSettingsOfLaterJobs) {
    BarFixture s;
    const QStringList labels = {"Fix recording date", "Timecode from recording time",
                                "Stitch telemetry", "Rename files"};
    ASSERT_EQ(s.bar.switches().size(), labels.size());
    for (qsizetype i = 0; i < labels.size(); ++i) {
        EXPECT_EQ(s.bar.switches()[i]->label(), labels[i]);
        // The first three switches start on and Rename files starts off.
        EXPECT_EQ(s.bar.switches()[i]->isOn(), i < 3) << labels[i].toStdString();
    }

    s.scanCard();
    ASSERT_TRUE(s.waitForScan());
    s.vm.selectNone();
    s.vm.toggleSelection(s.vm.groups().at(0));
    // The first job is added with the default switches.
    QTest::mouseClick(s.bar.addButton(), Qt::LeftButton);

    QTest::mouseClick(s.switchNamed("Stitch telemetry")->toggle(), Qt::LeftButton);
    // The label is part of the control.
    OptionSwitch* fixDate = s.switchNamed("Fix recording date");
    // The click lands at x 5, on the label rather than the toggle.
    QTest::mouseClick(fixDate, Qt::LeftButton, {}, QPoint(5, fixDate->height() / 2));
    EXPECT_FALSE(s.vm.settings().stitchSRT);
    EXPECT_FALSE(s.vm.settings().fixCreationDate);
    EXPECT_TRUE(s.vm.settings().preserveTimecode);
    s.vm.toggleSelection(s.vm.groups().at(1));
    QTest::mouseClick(s.bar.addButton(), Qt::LeftButton);
    ASSERT_EQ(s.queue.jobs().size(), 2);
    // The first job keeps the settings it was added with; only the second gets the changed ones.
    EXPECT_TRUE(s.queue.jobs()[0].settings.stitchSRT);
    EXPECT_TRUE(s.queue.jobs()[0].settings.fixCreationDate);
    EXPECT_FALSE(s.queue.jobs()[1].settings.stitchSRT);
    EXPECT_FALSE(s.queue.jobs()[1].settings.fixCreationDate);

    // A change made elsewhere shows in the switch.
    ConversionSettings settings = s.vm.settings();
    settings.preserveTimecode = false;
    s.vm.setSettings(settings);
    EXPECT_FALSE(s.switchNamed("Timecode from recording time")->isOn());
}

TEST(OutputBar, RenameSwitchAsksForTheRenameOptionsAndClosesThemWhenTurnedOff) {
    BarFixture s;
    QSignalSpy requested(&s.bar, &OutputBar::renameOptionsRequested);
    OptionSwitch* rename = s.bar.renameSwitch();
    QTest::mouseClick(rename->toggle(), Qt::LeftButton);
    EXPECT_TRUE(s.vm.renameEnabled());
    ASSERT_EQ(requested.size(), 1);
    // The request carries the rename switch as the popover's anchor.
    EXPECT_EQ(requested[0][0].value<QWidget*>(), rename);

    QWidget popover(nullptr, Qt::Tool);
    popover.show();
    s.bar.adoptRenamePopover(&popover);
    // Changing the options while the popover is open raises no new request.
    s.vm.setRenameOptions({QStringLiteral("{name}_{###}"), 1, 3});
    EXPECT_EQ(requested.size(), 1); // new options are no reason to ask again
    EXPECT_TRUE(popover.isVisible());

    // The rename popover's close action switches renaming off.
    s.vm.setRenameEnabled(false);
    EXPECT_FALSE(rename->isOn());
    EXPECT_FALSE(popover.isVisible());
    // Switching on again asks again; switching off does not.
    QTest::mouseClick(rename->toggle(), Qt::LeftButton);
    EXPECT_EQ(requested.size(), 2);
    QTest::mouseClick(rename->toggle(), Qt::LeftButton);
    EXPECT_FALSE(s.vm.renameEnabled());
    EXPECT_EQ(requested.size(), 2);
}

TEST(OutputBar, MoreOptionsWriteTheSettingsAtOnceAndShowThemWhenReopened) {
    BarFixture s;
    EXPECT_EQ(s.bar.gearButton()->toolTip(), "More output options");
    QTest::mouseClick(s.bar.gearButton(), Qt::LeftButton);
    MoreOptionsPopover* more = s.bar.moreOptionsPopover();
    ASSERT_NE(more, nullptr);
    // Bottom means the popover opens below the anchor, as the y check confirms.
    EXPECT_EQ(more->arrowEdge(), PopoverFrame::Edge::bottom);
    EXPECT_GE(more->mapToGlobal(QPoint(0, 0)).y(),
              s.bar.gearButton()->mapToGlobal(QPoint(0, s.bar.gearButton()->height())).y());
    EXPECT_EQ(more->content()->width(), 300);

    // A new view model: MP4, no name, the three switches off.
    QVSegGroup* container = more->containerPicker();
    ASSERT_EQ(container->segments().size(), 2);
    EXPECT_EQ(container->segments()[0]->text(), "MP4");
    EXPECT_EQ(container->segments()[1]->text(), "MOV");
    EXPECT_TRUE(container->isActive(0));
    EXPECT_EQ(more->filenameField()->text(), "");
    EXPECT_EQ(more->filenameField()->placeholderText(), "From clip name");
    ASSERT_EQ(more->switches().size(), 3);
    for (OptionSwitch* option : more->switches()) {
        EXPECT_FALSE(option->isOn()) << option->label().toStdString();
    }

    // Choosing MOV writes the container at once.
    QTest::mouseClick(container->segments()[1], Qt::LeftButton);
    EXPECT_EQ(s.vm.settings().outputContainer, ConversionSettings::OutputContainer::mov);
    EXPECT_TRUE(container->isActive(1));
    more->filenameField()->setFocus();
    QTest::keyClicks(more->filenameField(), "Tri");
    // The filename is written on every keystroke, not when editing ends.
    EXPECT_EQ(s.vm.settings().outputFilename, "Tri"); // every keystroke
    QTest::keyClicks(more->filenameField(), "p");
    EXPECT_EQ(s.vm.settings().outputFilename, "Trip");
    for (OptionSwitch* option : more->switches()) {
        QTest::mouseClick(option->toggle(), Qt::LeftButton);
    }
    EXPECT_TRUE(s.vm.settings().useFolderNameAsFilename);
    EXPECT_TRUE(s.vm.settings().reEncodeOnMismatch);
    EXPECT_TRUE(s.vm.settings().deleteOriginalsAfterVerify);
    // Fix recording date is one of the bar's own switches and is on by default; the popover's
    // switches do not touch it.
    EXPECT_TRUE(s.vm.settings().fixCreationDate); // the bar's own stay as they were

    // The gear closes it again; reopened it shows the settings as they are.
    QTest::mouseClick(s.bar.gearButton(), Qt::LeftButton);
    EXPECT_EQ(s.bar.moreOptionsPopover(), nullptr);
    QTest::mouseClick(s.bar.gearButton(), Qt::LeftButton);
    more = s.bar.moreOptionsPopover();
    ASSERT_NE(more, nullptr);
    EXPECT_TRUE(more->containerPicker()->isActive(1));
    EXPECT_EQ(more->filenameField()->text(), "Trip");
    for (OptionSwitch* option : more->switches()) {
        EXPECT_TRUE(option->isOn()) << option->label().toStdString();
    }
    // A click outside closes it and changes nothing.
    const ConversionSettings before = s.vm.settings();
    // (-20, -20) lies outside the popover, above and to its left.
    QTest::mouseClick(more, Qt::LeftButton, {}, QPoint(-20, -20));
    EXPECT_EQ(s.bar.moreOptionsPopover(), nullptr);
    EXPECT_EQ(s.vm.settings(), before);
}

TEST(OutputBar, ApplyFolderPopoverMovesOnlyPendingJobsOrKeepsThem) {
    BarFixture s;
    const QString old = s.folder("Old");
    s.queue.replaceJobs({job(old, "a", JobStatus::pending()), job(old, "b", JobStatus::pending()),
                         job(old, "c", JobStatus::completed())});
    auto choose = [&](const QString& folder) -> ApplyFolderPopover* {
        s.vm.setOutputFolder(folder);
        // Setting a folder clears any shown prompt at once; the new prompt appears later, so the
        // lambda waits up to three seconds for it.
        EXPECT_EQ(s.bar.applyFolderPopover(), nullptr); // cleared at once
        if (!QTest::qWaitFor([&] { return s.bar.applyFolderPopover() != nullptr; }, 3000)) {
            return nullptr;
        }
        return s.bar.applyFolderPopover();
    };

    // Keep, a click outside and Escape all leave every job where it was.
    const QString exports = s.folder("Exports");
    for (int way = 0; way < 3; ++way) {
        SCOPED_TRACE(way);
        // The folder alternates between Exports and Other so that each pass is a real change of
        // folder.
        ApplyFolderPopover* popover = choose(way == 1 ? s.folder("Other") : exports);
        ASSERT_NE(popover, nullptr);
        EXPECT_EQ(popover->arrowEdge(), PopoverFrame::Edge::bottom);
        EXPECT_EQ(popover->anchor(), s.bar.outputGroup());
        // Only the two pending jobs are counted; the completed one is left out.
        EXPECT_EQ(popover->title()->text(), "Apply new output folder to 2 pending jobs?");
        if (way == 0) {
            EXPECT_EQ(popover->explanation()->text(),
                      QString::fromUtf8("Queued jobs keep the folder they were added with. Apply "
                                        "moves the pending ones to “Exports”. Started and "
                                        "finished jobs are never changed."));
            QTest::mouseClick(popover->keepButton(), Qt::LeftButton);
        } else if (way == 1) {
            QTest::mouseClick(popover, Qt::LeftButton, {}, QPoint(-20, -20));
        } else {
            QTest::keyClick(popover, Qt::Key_Escape);
        }
        EXPECT_EQ(s.bar.applyFolderPopover(), nullptr);
        EXPECT_FALSE(s.vm.showApplyFolderPrompt());
        EXPECT_EQ(folders(s.queue), QStringList({old, old, old}));
    }

    // The title follows the queue while it is shown.
    ApplyFolderPopover* popover = choose(exports);
    ASSERT_NE(popover, nullptr);
    QList<ConversionJob> jobs = s.queue.jobs();
    // Marking the second job active while the prompt shows drops the count to one, and the title
    // turns singular.
    jobs[1].status = JobStatus::active();
    s.queue.replaceJobs(jobs);
    EXPECT_EQ(popover->title()->text(), "Apply new output folder to 1 pending job?");
    QTest::mouseClick(popover->applyButton(), Qt::LeftButton);
    EXPECT_EQ(s.bar.applyFolderPopover(), nullptr);
    EXPECT_FALSE(s.vm.showApplyFolderPrompt());
    // Apply moves the one pending job; the active and completed jobs keep Old.
    EXPECT_EQ(folders(s.queue), QStringList({exports, old, old}));

    // Nothing to move, nothing to ask.
    s.queue.replaceJobs({job(exports, "a", JobStatus::pending())});
    s.vm.setOutputFolder(exports);
    // Gives a late prompt time to appear before checking that none did.
    QTest::qWait(600);
    EXPECT_EQ(s.bar.applyFolderPopover(), nullptr);
}

// A popover that would leave the screen opens on the anchor's other side.
TEST(PopoverFrame, OpensOnTheOtherSideWhenTheScreenHasNoRoom) {
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    struct Case {
        const char* name;
        int anchorY;
        PopoverFrame::Edge asked;
        PopoverFrame::Edge shown;
    };
    // An anchor 40 pixels below the screen's top has no room above it for the 200-pixel-high
    // content, and one 60 pixels above the bottom has none below, so asking for the crowded side
    // must flip.
    const Case cases[] = {
        {"room below", screen.top() + 40, PopoverFrame::Edge::bottom, PopoverFrame::Edge::bottom},
        {"room above", screen.bottom() - 60, PopoverFrame::Edge::top, PopoverFrame::Edge::top},
        {"none below", screen.bottom() - 60, PopoverFrame::Edge::bottom, PopoverFrame::Edge::top},
        {"none above", screen.top() + 40, PopoverFrame::Edge::top, PopoverFrame::Edge::bottom},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget anchor;
        anchor.setGeometry(screen.left() + 40, c.anchorY, 80, 24);
        anchor.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&anchor));
        // Parented to the anchor, so it is destroyed with the anchor at the end of each pass.
        auto* popover = new PopoverFrame(&anchor);
        popover->content()->setFixedSize(300, 200);
        QSignalSpy closed(popover, &PopoverFrame::closed);
        popover->popUp(c.asked);
        EXPECT_EQ(popover->arrowEdge(), c.shown);
        const QRect at = popover->geometry();
        const QRect target(anchor.mapToGlobal(QPoint(0, 0)), anchor.size());
        // The whole popover, not just its origin, must stay on the available screen.
        EXPECT_TRUE(screen.contains(at)) << at.y() << " " << at.height();
        if (c.shown == PopoverFrame::Edge::bottom) {
            EXPECT_GT(at.top(), target.bottom());
        } else {
            EXPECT_LT(at.bottom(), target.top());
        }
        popover->close();
        // Closing emits closed exactly once.
        EXPECT_EQ(closed.size(), 1);
    }
}
