/*
 * Drives the Watch Folders panel and its rows through a harness that pairs the panel with a
 * manager, a scripted chooser and a list of alerts. Tests add folders through the chooser, click
 * row controls, and then check both what the panel shows and what the manager holds, so each step
 * covers the view and the entries it follows. Also covered are overlap refusals, the switched-off
 * state, when popover settings are stored, names that look like markup, and eliding long paths.
 */
#include "Views/WatchFoldersWindow.h"

#include "Views/DesignControls.h"
#include "Views/WatchFolderWidgets.h"
#include "Views/WatchSettingsPopover.h"
#include "WatchViewsTestSupport.h"

#include <gtest/gtest.h>

namespace {

using WatchViewsTest::Watched;

TEST(WatchFoldersPanel, AddingCancellingAndRemovingFollowTheManager) {
    Watched w;
    EXPECT_TRUE(w.panel->showsEmptyState());
    EXPECT_EQ(w.panel->countText(), "0");

    // A nullopt answer cancels the chooser: the panel must stay empty and raise no alert.
    w.chooser.answers.push_back(std::nullopt);
    w.panel->addFolder();
    EXPECT_EQ(w.chooser.requests.last().prompt, "Watch");
    EXPECT_TRUE(w.panel->showsEmptyState());
    EXPECT_TRUE(w.alerts.isEmpty());

    w.add(w.folder("CARD"));
    ASSERT_EQ(w.panel->rows().size(), 1);
    EXPECT_FALSE(w.panel->showsEmptyState());
    EXPECT_EQ(w.panel->countText(), "1");
    WatchFolderRow* row = w.panel->rows().first();
    EXPECT_EQ(row->displayName(), "CARD");
    EXPECT_EQ(row->outputWellText(), "Output: next to source");
    EXPECT_EQ(row->reviewLine(), "");
    EXPECT_EQ(row->troubleMessage(), "");

    w.add(w.folder("Second"));
    ASSERT_EQ(w.panel->rows().size(), 2);
    // Pointer equality shows that adding a folder updates the list of rows in place rather than
    // recreating the existing ones.
    EXPECT_EQ(w.panel->rows().first(), row) << "an existing row is kept, not rebuilt";
    EXPECT_EQ(w.panel->rows().last()->displayName(), "Second");

    // Removing in either order must leave the manager empty and bring back the empty state and a
    // zero count.
    w.panel->rows().last()->removeButton()->click();
    row->removeButton()->click();
    EXPECT_TRUE(w.manager->entries().isEmpty());
    EXPECT_TRUE(w.panel->showsEmptyState());
    EXPECT_EQ(w.panel->countText(), "0");
}

TEST(WatchFoldersPanel, ANestedOrParentFolderIsRefusedWithTheWatchedFoldersName) {
    Watched w;
    w.add(w.folder("CARD"));
    // The child path is tried twice and the parent once; each attempt is refused with its own
    // alert naming the watched folder, which gives the three alerts checked below.
    for (const QString& path : {w.folder("CARD/DCIM"), w.dir.path(), w.folder("CARD/DCIM")}) {
        w.add(path);
    }
    ASSERT_EQ(w.alerts.size(), 3);
    for (const QString& alert : w.alerts) {
        EXPECT_TRUE(alert.startsWith("That folder overlaps \u201CCARD\u201D"))
            << alert.toStdString();
    }
    EXPECT_FALSE(w.panel->rejectionReason()) << "OK clears the reason";
    EXPECT_EQ(w.panel->rows().size(), 1);
}

TEST(WatchFolderRow, SwitchingOffDimsShowsOffAndKeepsEveryControlUsable) {
    Watched w;
    w.add(w.folder("CARD"));
    WatchFolderRow* row = w.panel->rows().first();
    // Opacity is the visible cue for the switch: 1.0 while enabled, 0.6 once switched off.
    EXPECT_EQ(row->opacity(), 1.0);

    row->enableSwitch()->click();
    EXPECT_FALSE(w.manager->entries().first().enabled);
    EXPECT_EQ(row->pillLabel(), "OFF");
    EXPECT_EQ(row->opacity(), 0.6);
    EXPECT_TRUE(row->removeButton()->isEnabled());
    EXPECT_TRUE(row->outputWell()->chooseButton()->isEnabled());

    // The output chooser still works on a switched-off folder; cancelling it changes nothing.
    w.chooser.answers.push_back(std::nullopt);
    // Emitting the well's choose signal takes the same path as pressing its button, without
    // needing the row shown.
    emit row->outputWell()->choose();
    EXPECT_EQ(w.chooser.requests.last().prompt, "Output");
    // Cancelling leaves outputPath empty, which is why the well keeps its "next to source" text
    // until a folder is chosen.
    EXPECT_FALSE(w.manager->entries().first().outputPath);
    const QString out = w.folder("Out");
    w.chooser.answers.push_back(out);
    emit row->outputWell()->choose();
    EXPECT_EQ(row->outputWellText(), out);

    row->enableSwitch()->click();
    EXPECT_TRUE(w.manager->entries().first().enabled);
    EXPECT_NE(row->pillLabel(), "OFF");
    EXPECT_EQ(row->opacity(), 1.0);
}

TEST(WatchFolderRow, AFolderNamedLikeMarkupShowsLiterally) {
    Watched w;
    w.add(w.folder("<b>x&amp;y"));
    WatchFolderRow* row = w.panel->rows().first();
    EXPECT_EQ(row->displayName(), "<b>x&amp;y");
    // Every QVText child is searched for the exact raw name, so the tags and entity must reach the
    // label as plain characters, not be interpreted.
    const auto texts = row->findChildren<QVText*>();
    EXPECT_TRUE(std::any_of(texts.begin(), texts.end(),
                            [](const QVText* text) { return text->text() == "<b>x&amp;y"; }));
}

TEST(WatchFolderRow, SettingsCommitWhenThePopoverClosesAndOnlyWhenChanged) {
    using Field = WatchSettingsForm::Field;
    Watched w;
    w.panel->resize(620, 460);
    w.panel->show();
    w.add(w.folder("CARD"));
    WatchFolderRow* row = w.panel->rows().first();
    const QUuid id = row->entry().id;
    const QPointer<WatchFolderCoordinator> first = w.manager->coordinator(id);
    ASSERT_TRUE(first);

    // Opened and closed untouched: the coordinator keeps running as it was.
    row->settingsButton()->click();
    // A QPointer turns null when the popover is deleted, which lets the test see that closing
    // destroys it.
    QPointer<WatchSettingsPopover> popover = row->settingsPopover();
    ASSERT_TRUE(popover);
    EXPECT_TRUE(popover->isVisible());
    EXPECT_EQ(popover->windowType(), Qt::Popup);
    EXPECT_EQ(popover->valueText(Field::quietWindow), "45 s");
    EXPECT_EQ(popover->valueText(Field::splitThreshold), "3.9 GB");
    popover->close();
    QCoreApplication::processEvents();
    EXPECT_FALSE(popover) << "each opening starts afresh";
    // The same coordinator object means an unchanged popover caused no restart, and the stored
    // settings still equal the defaults.
    EXPECT_EQ(w.manager->coordinator(id), first.data());
    EXPECT_EQ(w.manager->entries().first().settings, WatchFolderSettings::defaults());

    // 45 → 50, closed with Escape: stored, and the folder restarts with it.
    row->settingsButton()->click();
    popover = row->settingsPopover();
    ASSERT_TRUE(popover);
    popover->upButton(Field::quietWindow)->click();
    EXPECT_EQ(popover->valueText(Field::quietWindow), "50 s");
    QTest::keyClick(popover, Qt::Key_Escape);
    EXPECT_FALSE(popover->isVisible());
    EXPECT_EQ(w.manager->entries().first().settings.quietWindow, 50);
    // A new coordinator object shows that the changed settings restarted the folder as soon as the
    // popover closed.
    EXPECT_NE(w.manager->coordinator(id), first.data());
    QCoreApplication::processEvents();
    EXPECT_FALSE(popover);

    // Removing the folder while the popover is open closes it with the row;
    // its commit for a folder that is gone changes nothing.
    row->settingsButton()->click();
    row->settingsPopover()->upButton(Field::stablePolls)->click();
    row->removeButton()->click();
    // Flushing deferred deletions destroys the removed row and its popover; the popover's pending
    // change to stablePolls must not bring the entry back.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(w.manager->entries().isEmpty());
}

TEST(WatchFolderRow, ALongPathGivesWayAtItsStart) {
    Watched w;
    w.panel->resize(560, 320);
    w.panel->show();
    const QString deep = w.folder("a-rather-long-parent-folder-name-that-goes-on-and-on/"
                                  "another-long-level-of-folders-from-the-camera-card/"
                                  "and-one-more-level-just-to-be-sure/CARD");
    w.add(deep);
    QVText* path = w.panel->rows().first()->pathText();
    QCoreApplication::processEvents();
    // Precondition: the label is narrower than the full path, otherwise nothing would be elided
    // and the checks below would prove nothing.
    ASSERT_LT(path->width(), QFontMetrics(path->font()).horizontalAdvance(deep));
    const QString shown = path->shownText();
    // U+2026 is the horizontal ellipsis; cutting at the start keeps the last folders and the
    // watched folder's own name readable.
    EXPECT_TRUE(shown.startsWith(QChar(0x2026))) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith("/and-one-more-level-just-to-be-sure/CARD")) << shown.toStdString();
}

} // namespace
