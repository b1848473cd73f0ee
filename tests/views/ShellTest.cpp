/*
 * End-to-end tests of the application shell, built by ShellFixture with its main window, view
 * model, job queue, preferences and a folder chooser. The tests queue answers for the chooser and
 * inspect the requests it receives. One test walks from choosing a media folder through scanning,
 * searching and queueing a job, then rescans to show that the same recording is skipped. Others
 * check which menu commands are enabled, that help and launch go through ShellHooks, that
 * appearance and icon choices follow the triggered commands and stored preferences, and that the
 * main window keeps its minimum size.
 */
#include "ViewsTestSupport.h"

#include "MediaFixture.h"
#include "Views/OutputBar.h"
#include "Views/QuorvelApp.h"
#include "Views/RecordingsList.h"
#include "Views/StandInRegions.h"

#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QSplitter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using MenuModel::Command;
using State = MainWindow::RecordingsState;

using ViewsTest::ShellFixture;

namespace {

// Returns the first child of type T found anywhere under root, or null when there is none.
template <typename T> T* findIn(QWidget* root) {
    return root->findChild<T*>();
}

} // namespace

TEST(Shell, EndToEndFromChoosingACardToQueuedJobs) {
    QuorvelTest::MediaFixture card;
    QuorvelTest::ClipSpec dated;
    // The two pieces get creation times one second apart, matching the timestamps in their file
    // names.
    dated.creationTime = "2024-03-15T14:30:00Z";
    const QString first = card.makeClip("DCIM/100MEDIA/DJI_20240315143000_0001_D.MP4", dated);
    // Growing the file to 3.9 GB makes it a full first piece, and the test expects it to be joined
    // with the next clip into one job with two clips.
    ASSERT_TRUE(QFile(first).resize(3'900'000'000)); // a full first piece, sparse
    dated.creationTime = "2024-03-15T14:30:01Z";
    card.makeClip("DCIM/100MEDIA/DJI_20240315143001_0002_D.MP4", dated);
    // A separate MOV in another folder becomes the second row of the list.
    card.makeClip("DCIM/101MEDIA/DJI_0007.MOV");

    ShellFixture f;
    f.shell->showMainWindow();
    f.window().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&f.window()));
    EXPECT_EQ(f.window().recordingsState(), State::empty);
    EXPECT_FALSE(f.window().scanButton()->isEnabled());
    EXPECT_FALSE(f.shell->action(Command::find)->isEnabled());

    // The answer is queued before Ctrl+O, so the chooser returns the card root at once.
    f.chooser.answers.push_back(card.root());
    QTest::keyClick(&f.window(), Qt::Key_O, Qt::ControlModifier);
    ASSERT_EQ(f.chooser.requests.size(), 1);
    EXPECT_EQ(f.chooser.requests.first().message, "Choose a media folder (e.g. DCIM/100MEDIA)");
    // Right after the key press the window is already in its scanning state, before waitForScan
    // lets the scan finish.
    EXPECT_EQ(f.window().recordingsState(), State::scanning);
    EXPECT_EQ(f.window().scanButton()->text(), "Scanning\u2026");
    EXPECT_FALSE(f.window().scanButton()->isEnabled());
    ASSERT_TRUE(f.waitForScan());

    EXPECT_EQ(f.window().recordingsState(), State::list);
    EXPECT_EQ(f.window().sourceWell()->path(), card.root());
    EXPECT_TRUE(f.window().scanButton()->isEnabled());
    EXPECT_TRUE(f.shell->action(Command::find)->isEnabled());
    auto* list = qobject_cast<RecordingsList*>(f.window().recordingsPage(State::list));
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->model()->rowCount(), 2);
    // After the scan only the split recording is selected, which is what the add button then
    // queues.
    EXPECT_EQ(f.shell->viewModel().selectedGroups().size(), 1); // the split

    auto* output = findIn<OutputBar>(&f.window());
    ASSERT_NE(output, nullptr);
    ASSERT_TRUE(output->addButton()->isEnabled());
    QTest::mouseClick(output->addButton(), Qt::LeftButton);
    ASSERT_EQ(f.queue->jobs().size(), 1);
    EXPECT_EQ(f.queue->jobs().first().destinationPathString,
              card.root() + "/DJI_20240315143000_0001_D.mp4");
    EXPECT_EQ(f.queue->jobs().first().clips.size(), 2);
    EXPECT_EQ(f.shell->viewModel().statusMessage(), "Added 1 job to the queue.");
    // Adding clears the selection, which disables the add button.
    EXPECT_FALSE(output->addButton()->isEnabled()); // the selection is gone

    // Find focuses the search; Escape empties it.
    QTest::keyClick(&f.window(), Qt::Key_F, Qt::ControlModifier);
    QLineEdit* search = list->searchField()->lineEdit();
    EXPECT_TRUE(search->hasFocus());
    QTest::keyClicks(search, "0007");
    EXPECT_EQ(f.shell->viewModel().searchText(), "0007");
    // Typing updates the view model's search text at once, and the list filters down to DJI_0007.
    EXPECT_EQ(list->model()->rowCount(), 1);
    EXPECT_EQ(f.window().recordingsState(), State::list);
    QTest::keyClicks(search, "zz");
    EXPECT_EQ(list->model()->rowCount(), 0);
    EXPECT_EQ(f.window().recordingsState(), State::list); // no match keeps the list
    QTest::keyClick(search, Qt::Key_Escape);
    EXPECT_EQ(f.shell->viewModel().searchText(), "");
    // Escape clears the search, which restores both rows, and also takes the focus out of the
    // field.
    EXPECT_EQ(list->model()->rowCount(), 2);
    EXPECT_FALSE(search->hasFocus());

    // A rescan from the toolbar finds the queued recording again.
    QTest::mouseClick(f.window().scanButton(), Qt::LeftButton);
    ASSERT_TRUE(f.waitForScan());
    QTest::mouseClick(output->addButton(), Qt::LeftButton);
    EXPECT_EQ(f.shell->viewModel().statusMessage(),
              "Added 0 jobs to the queue. Skipped 1 already queued.");
}

TEST(Shell, MenuItemsFollowTheirRulesAndHooks) {
    int helpShown = 0;
    int launched = 0;
    ShellHooks hooks;
    hooks.showHelp = [&] {
        ++helpShown;
    };
    hooks.launch = [&] {
        ++launched;
    };
    ShellFixture f(std::move(hooks));
    EXPECT_TRUE(f.shell->action(Command::help)->isEnabled());
    EXPECT_TRUE(f.window().helpButton()->isEnabled());
    // In this fixture these commands stay disabled, and find stays disabled because no folder has
    // been scanned.
    for (Command missing : {Command::watchFolders, Command::sendFeedback, Command::leaveTip,
                            Command::about, Command::checkForUpdates, Command::find}) {
        EXPECT_FALSE(f.shell->action(missing)->isEnabled()) << int(missing);
    }
    EXPECT_TRUE(f.shell->action(Command::chooseDestination)->isEnabled());
    f.shell->action(Command::help)->trigger();
    QTest::mouseClick(f.window().helpButton(), Qt::LeftButton);
    // The menu action and the toolbar button both reach the same showHelp hook.
    EXPECT_EQ(helpShown, 2);

    f.shell->showMainWindow();
    // The launch hook is posted rather than called, so it has not run yet.
    EXPECT_EQ(launched, 0); // posted: runs once the window shows
    QTest::qWait(20);
    f.shell->showMainWindow();
    QTest::qWait(20);
    // A second showMainWindow does not run the launch hook again: it stays at one call.
    EXPECT_EQ(launched, 1);

    // Setting an update feed URL enables check-for-updates later, after canCheckForUpdatesChanged
    // fires, which the spy waits up to a second for.
    f.preferences.setUpdateFeedURL(QUrl("https://updates.example.org/feed.json"));
    QSignalSpy can(&f.shell->updater(), &UpdaterController::canCheckForUpdatesChanged);
    ASSERT_TRUE(can.wait(1000));
    EXPECT_TRUE(f.shell->action(Command::checkForUpdates)->isEnabled());
}

TEST(Shell, AppearanceAndIconFollowTheStoredChoices) {
    ShellFixture f;
    // With no stored appearance, the window is dark and the icon follows it.
    f.shell->showMainWindow(); // nothing stored: dark window, dark icon
    EXPECT_TRUE(Appearance::isDarkNow());
    EXPECT_TRUE(f.shell->action(Command::appearanceDark)->isChecked());
    EXPECT_EQ(f.shell->iconController().shownIconName(), "QuorvelIcon-Dark");

    f.shell->action(Command::appearanceLight)->trigger();
    EXPECT_FALSE(Appearance::isDarkNow());
    // The appearance choice is stored as "light" under appearanceKey.
    EXPECT_EQ(f.preferences.settings().value(AppPreferences::appearanceKey), "light");
    EXPECT_EQ(f.shell->iconController().shownIconName(), "QuorvelIcon-Light");

    f.shell->action(Command::iconDark)->trigger();
    EXPECT_EQ(f.shell->iconController().shownIconName(), "QuorvelIcon-Dark");
    f.shell->action(Command::appearanceDark)->trigger();
    f.shell->action(Command::appearanceLight)->trigger();
    // Once the icon is set to dark, changes of appearance no longer change the icon.
    EXPECT_EQ(f.shell->iconController().shownIconName(), "QuorvelIcon-Dark"); // fixed choice

    // Match System sets no palette of its own: the platform's (light here) shows.
    f.shell->action(Command::iconAuto)->trigger();
    f.shell->action(Command::appearanceAuto)->trigger();
    EXPECT_FALSE(Appearance::isDarkNow());
    EXPECT_EQ(f.shell->iconController().shownIconName(), "QuorvelIcon-Light");
    EXPECT_TRUE(f.shell->action(Command::appearanceAuto)->isChecked());
}

TEST(Shell, AMissingIconLeavesTheShownOneAndIsLookedForOnce) {
    QApplication::setPalette(Appearance::lightPalette());
    int darkLoads = 0;
    // The loader counts each attempt to load the dark icon and reports it missing; other names go
    // to the default loader.
    AppIconController icons([&](const QString& name) -> std::optional<QIcon> {
        if (name == "QuorvelIcon-Dark") {
            ++darkLoads;
            return std::nullopt;
        }
        return AppIconController::defaultLoadIcon(name);
    });
    icons.startObserving(IconPreference::automatic);
    EXPECT_EQ(icons.shownIconName(), "QuorvelIcon-Light");
    icons.setPreference(IconPreference::dark);
    // Asking for the dark icon twice leaves the light icon shown and tries the load only once.
    icons.setPreference(IconPreference::dark);
    EXPECT_EQ(icons.shownIconName(), "QuorvelIcon-Light");
    EXPECT_EQ(darkLoads, 1);
    // Restores the default palette so later tests do not inherit the light one.
    QApplication::setPalette(QPalette());
}

TEST(Shell, MainWindowKeepsItsRegionsAtTheMinimumSize) {
    ShellFixture f;
    f.window().show();
    f.window().resize(1220, 640);
    QApplication::processEvents();
    // The window reports 1220 by 640 as its minimum size.
    EXPECT_EQ(f.window().minimumSize(), QSize(1220, 640));
    const QList<int> sizes = f.window().splitter()->sizes();
    ASSERT_EQ(sizes.size(), 2);
    // At that size the two splitter panes keep at least 220 and 150 pixels.
    EXPECT_GE(sizes.at(0), 220);
    EXPECT_GE(sizes.at(1), 150);
    EXPECT_FALSE(f.window().sourceWell()->path().has_value());
    EXPECT_EQ(f.window().scanButton()->text(), "Scan");
    // Choosing nothing changes nothing.
    f.shell->action(Command::chooseSource)->trigger();
    EXPECT_EQ(f.window().recordingsState(), State::empty);
    EXPECT_FALSE(f.shell->viewModel().sourceFolder().has_value());
}
