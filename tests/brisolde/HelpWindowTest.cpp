/*
 * Exercises the help window through HelpWindowController, a shared object holding registered
 * content and at most one open HelpWindowView, together with the sidebar, the BrisoldeCommands
 * action and the menu installer. The fixture's TearDown closes whatever window the controller
 * still holds and runs pending deletions, so each test starts without a window. rowTexts flattens
 * the sidebar's item model into strings, bracketing group headers and indenting their children, so
 * whole lists compare at once.
 */
#include "Brisolde/BrisoldeCommands.h"
#include "Brisolde/HelpDetail.h"
#include "Brisolde/HelpSidebar.h"
#include "Brisolde/HelpUnavailableView.h"
#include "Brisolde/HelpViewModel.h"
#include "Brisolde/HelpWindowController.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QStandardItemModel>
#include <QTest>
#include <QTreeView>

#include <gtest/gtest.h>

namespace {

// Four topics: two under "Basics", one ungrouped, one under "Checks"; the title parameter lets
// tests tell content versions apart by window title.
HelpContent sampleContent(const QString& title = "Quorvel Help") {
    return HelpContent({{"start", "Getting Started", "Choose a source folder.", "Basics"},
                        {"join", "Joining Recordings", "Rename patterns and tokens.", "Basics"},
                        {"about", "About Help", "Search finds words in every topic.", {}},
                        {"verify", "Verification", "Fast and byte-exact checks.", "Checks"}},
                       title);
}

// Closes whatever Help window a test left open, and lets it be deleted.
void closeHelpWindow() {
    if (HelpWindowView* window = HelpWindowController::shared().window()) {
        window->close();
    }
    // Objects scheduled with deleteLater are only destroyed when DeferredDelete events are
    // processed, and no event loop runs between tests, so they are sent here.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

QStringList rowTexts(const QStandardItemModel* model) {
    QStringList texts;
    for (int row = 0; row < model->rowCount(); ++row) {
        const QStandardItem* item = model->item(row);
        // Header rows carry IsHeaderRole true and appear as "[name]"; their children, one level
        // deep, are indented by two spaces.
        texts.append(item->data(HelpSidebar::IsHeaderRole).toBool() ? "[" + item->text() + "]"
                                                                    : item->text());
        for (int child = 0; child < item->rowCount(); ++child) {
            texts.append("  " + item->child(child)->text());
        }
    }
    return texts;
}

class HelpWindow : public ::testing::Test {
protected:
    void TearDown() override { closeHelpWindow(); }
};

TEST_F(HelpWindow, ShowingBeforeRegistrationDoesNothingThenOneWindowIsReused) {
    // Before any registration, showing help creates no window; after it, one window is built,
    // centred at 820x560, and later shows reuse it unchanged until it is closed.
    ASSERT_EQ(HelpWindowController::registeredContent(), std::nullopt);
    HelpWindowController::showRegisteredHelp();
    EXPECT_EQ(HelpWindowController::shared().window(), nullptr);

    HelpWindowController::registerContent(sampleContent());
    HelpWindowController::showRegisteredHelp();
    HelpWindowView* window = HelpWindowController::shared().window();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->objectName(), "Brisolde.HelpWindow");
    EXPECT_EQ(window->windowTitle(), "Quorvel Help");
    EXPECT_EQ(window->size(), QSize(820, 560));
    const QPoint offCentre = window->geometry().center() -
                             QGuiApplication::primaryScreen()->availableGeometry().center();
    EXPECT_LE(offCentre.manhattanLength(), 8); // the frame may shift it a little
    EXPECT_EQ(window->minimumSize(), QSize(640, 420));
    EXPECT_GE(window->sidebar()->minimumWidth(), 200);
    EXPECT_EQ(window->sidebar()->searchField()->placeholderText(), "Search Help");
    EXPECT_EQ(window->detail()->topic()->id, "start");

    // Search, then choose a row: a second show keeps both; new content waits.
    QTest::keyClicks(window->sidebar()->searchField(), "CHECKS");
    EXPECT_EQ(window->model()->selection(), "verify");
    EXPECT_EQ(window->detail()->topic()->id, "verify");
    // New content registered while the window is open is not applied; the second show returns the
    // same window with its title, search text and selection intact.
    HelpWindowController::registerContent(sampleContent("Other Help"));
    HelpWindowController::showRegisteredHelp();
    EXPECT_EQ(HelpWindowController::shared().window(), window);
    EXPECT_EQ(window->windowTitle(), "Quorvel Help");
    EXPECT_EQ(window->sidebar()->searchField()->text(), "CHECKS");
    EXPECT_EQ(window->model()->selection(), "verify");

    // Closing lets go of it; the next show builds a fresh one from the new content.
    window->close();
    // The controller drops its pointer as soon as the window closes, before the deferred deletion
    // runs.
    EXPECT_EQ(HelpWindowController::shared().window(), nullptr);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    HelpWindowController::showRegisteredHelp();
    HelpWindowView* fresh = HelpWindowController::shared().window();
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(fresh->windowTitle(), "Other Help");
    EXPECT_TRUE(fresh->sidebar()->searchField()->text().isEmpty());
    EXPECT_EQ(fresh->model()->selection(), "start");
    EXPECT_EQ(fresh->size(), QSize(820, 560));

    fresh->resize(300, 200);
    // The minimum size clamps the resize to 640x420.
    EXPECT_EQ(fresh->size(), QSize(640, 420));
}

TEST_F(HelpWindow, SidebarListsGroupsHitsAndUnavailableStates) {
    HelpWindowView window(sampleContent());
    window.show();
    HelpSidebar* sidebar = window.sidebar();
    QLineEdit* search = sidebar->searchField();
    EXPECT_EQ(rowTexts(sidebar->listModel()),
              (QStringList{"[Basics]", "  Getting Started", "  Joining Recordings", "About Help",
                           "[Checks]", "  Verification"}));

    // The padded query matches only the "About Help" body, so the snippet marks "topic" at 28 for
    // five characters and the reader switches to that topic.
    search->setText("  topic ");
    EXPECT_EQ(rowTexts(sidebar->listModel()), (QStringList{"About Help"}));
    const QStandardItem* hit = sidebar->listModel()->item(0);
    const auto snippet = hit->data(HelpSidebar::SnippetRole).value<HelpHighlightedText>();
    EXPECT_EQ(snippet.text, "Search finds words in every topic.");
    EXPECT_EQ(snippet.highlights, (QList<HelpTextRange>{{28, 5}}));
    EXPECT_EQ(window.detail()->topic()->id, "about");

    search->setText("Nothing Matches ");
    // With no matches the list is hidden and the unavailable view quotes the query untrimmed,
    // trailing space included.
    EXPECT_FALSE(sidebar->showsList());
    EXPECT_EQ(sidebar->unavailableView()->title(),
              QString::fromUtf8("No Results for \u201CNothing Matches \u201D"));
    EXPECT_EQ(window.detail()->topic()->id, "about"); // the reader keeps its topic

    search->clear();
    EXPECT_TRUE(sidebar->showsList());
    EXPECT_EQ(rowTexts(sidebar->listModel()).size(), 6);
    // Once the search is cleared, rows carry no snippet data.
    EXPECT_FALSE(sidebar->listModel()->item(1)->data(HelpSidebar::SnippetRole).isValid());

    // Choosing a row selects its topic.
    const QModelIndex verify = sidebar->listModel()->item(2)->child(0)->index();
    sidebar->list()->selectionModel()->select(verify, QItemSelectionModel::ClearAndSelect);
    EXPECT_EQ(window.model()->selection(), "verify");
    EXPECT_EQ(window.detail()->topic()->id, "verify");

    // Empty content shows "No Help Topics" even while a search is typed, and the reader stays on
    // its placeholder.
    HelpWindowView empty(HelpContent({}, "Help"));
    empty.sidebar()->searchField()->setText("anything");
    EXPECT_EQ(empty.sidebar()->unavailableView()->title(), "No Help Topics");
    EXPECT_TRUE(empty.detail()->showsPlaceholder());
}

TEST_F(HelpWindow, DuplicateIdsChooseTheFirstRow) {
    // Both ungrouped topics share id "x", so selecting row 1 sets selection "x" and the sidebar
    // moves the highlight back to row 0, showing "One"; searching "beta" still lists only "Two".
    HelpWindowView window(
        HelpContent({{"x", "One", "alpha", {}}, {"x", "Two", "beta", {}}}, "Help"));
    window.show();
    QTreeView* list = window.sidebar()->list();
    list->selectionModel()->select(window.sidebar()->listModel()->item(1)->index(),
                                   QItemSelectionModel::ClearAndSelect);
    EXPECT_EQ(window.model()->selection(), "x");
    EXPECT_EQ(list->selectionModel()->selectedIndexes().value(0).row(), 0);
    EXPECT_EQ(window.detail()->topic()->title, "One");
    window.sidebar()->searchField()->setText("beta");
    EXPECT_EQ(rowTexts(window.sidebar()->listModel()), (QStringList{"Two"}));
    EXPECT_FALSE(window.grab().isNull()); // paints without failing
}

TEST_F(HelpWindow, CommandTitleAndShortcut) {
    const HelpContent content = sampleContent("Manual");
    // With an app name the title is that name plus " Help", even for an empty name; without one it
    // is the content's window title.
    EXPECT_EQ(BrisoldeCommands(content, QString("Quorvel")).title(), "Quorvel Help");
    EXPECT_EQ(BrisoldeCommands(content, std::nullopt).title(), "Manual");
    EXPECT_EQ(BrisoldeCommands(content, QString("")).title(), " Help");

    QObject owner;
    QAction* action = BrisoldeCommands(content, QString("Q&A")).makeAction(&owner);
    // The "&" is doubled so the action shows it literally instead of as a mnemonic marker.
    EXPECT_EQ(action->text(), "Q&&A Help");
    EXPECT_EQ(action->shortcuts(),
              (QList<QKeySequence>{QKeySequence("Ctrl+?"), QKeySequence("F1")}));

    // Triggering registers the command's content and opens a window titled from that content, not
    // from the command title.
    action->trigger();
    HelpWindowView* window = HelpWindowController::shared().window();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->windowTitle(), "Manual");
    EXPECT_EQ(HelpWindowController::registeredContent()->windowTitle(), "Manual");
    closeHelpWindow();

    // The shortcut reaches the command from another window.
    QWidget other;
    // Adding the action to another active window lets its F1 shortcut open the help window there.
    other.addAction(action);
    other.show();
    QApplication::setActiveWindow(&other);
    QTest::keyClick(&other, Qt::Key_F1);
    EXPECT_NE(HelpWindowController::shared().window(), nullptr);
}

TEST_F(HelpWindow, InstallReplacesTheHelpMenu) {
    const HelpContent content = sampleContent();
    QMenuBar bar;
    bar.addMenu("&File");
    QMenu* oldHelp = bar.addMenu("&Help");
    oldHelp->addAction("Old Item");
    bar.addMenu("&Window");
    ASSERT_EQ(bar.actions().size(), 3);

    AppKitBrisolde::install(&bar, content, QString("Quorvel"));
    // install removes the existing "&Help" menu and appends a new one holding a single help
    // action, so the count stays three and Help moves after "&Window".
    ASSERT_EQ(bar.actions().size(), 3);
    EXPECT_EQ(bar.actions()[0]->text(), "&File");
    EXPECT_EQ(bar.actions()[1]->text(), "&Window");
    QMenu* help = bar.actions()[2]->menu();
    ASSERT_NE(help, nullptr);
    EXPECT_NE(help, oldHelp);
    EXPECT_EQ(AppKitBrisolde::helpMenu(&bar), help);
    ASSERT_EQ(help->actions().size(), 1);
    EXPECT_EQ(help->actions()[0]->text(), "Quorvel Help");
    EXPECT_EQ(help->actions()[0]->shortcut(), QKeySequence("Ctrl+?"));

    // A second install still leaves exactly one Help menu.
    AppKitBrisolde::install(&bar, content, QString("Quorvel")); // again: still one Help menu
    EXPECT_EQ(bar.actions().size(), 3);

    QMenuBar noHelp;
    noHelp.addMenu("&File");
    // A bar without a Help menu gains one at the end, whose action is titled from the content; a
    // null bar is accepted without a crash.
    AppKitBrisolde::install(&noHelp, content, std::nullopt);
    ASSERT_EQ(noHelp.actions().size(), 2);
    EXPECT_EQ(noHelp.actions()[1]->menu()->actions()[0]->text(), "Quorvel Help");
    AppKitBrisolde::install(nullptr, content, std::nullopt);
}

} // namespace
