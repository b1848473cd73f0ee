/*
 * Tests the main window's recordings list and empty-state pages. ListedCard makes a card with one
 * two-piece split recording and one single clip, shows the main window, sets the source, waits for
 * the scan and picks out the list page. Its helpers map a group type to a row, a row to its rect,
 * and a point to a click on the viewport. Tests click areas computed by RecordingRowDelegate
 * (checkbox, chevron, clip lines) and check selection in the view model, open rows in the
 * delegate, row heights after opening and after search filtering, and which drags the empty state
 * accepts.
 */
#include "ViewsTestSupport.h"

#include "MediaFixture.h"
#include "Views/RecordingsList.h"
#include "Views/RecordingsStates.h"

#include <QDragEnterEvent>
#include <QMimeData>

#include <QFile>
#include <QLineEdit>

#include <gtest/gtest.h>

using State = MainWindow::RecordingsState;

namespace {

// A scanned card of one split recording (two pieces, the first one full)
// and one single recording, listed in the shown main window.
struct ListedCard {
    QuorvelTest::MediaFixture card;
    ViewsTest::ShellFixture shell;
    RecordingsList* list = nullptr;

    ListedCard() {
        QuorvelTest::ClipSpec dated;
        dated.creationTime = "2024-03-15T14:30:00Z";
        const QString first = card.makeClip("DCIM/100MEDIA/DJI_20240315143000_0001_D.MP4", dated);
        // The first piece is grown to a full split size as a sparse file; the scan's size for it
        // is checked against this number later.
        EXPECT_TRUE(QFile(first).resize(3'900'000'000)); // sparse
        dated.creationTime = "2024-03-15T14:30:01Z";
        card.makeClip("DCIM/100MEDIA/DJI_20240315143001_0002_D.MP4", dated);
        card.makeClip("DCIM/101MEDIA/DJI_0007.MOV");
        shell.shell->showMainWindow();
        shell.window().resize(1100, 700);
        // setSource starts the scan directly, with no chooser involved.
        shell.shell->viewModel().setSource(card.root());
        EXPECT_TRUE(shell.waitForScan());
        // Null if that page is not a RecordingsList; tests assert on it before use.
        list = qobject_cast<RecordingsList*>(shell.window().recordingsPage(State::list));
    }
    ConversionViewModel& vm() { return shell.shell->viewModel(); }
    // Returns -1 when no row has that group type.
    int rowOf(RecordGroup::GroupType type) const {
        for (int row = 0; row < list->model()->rowCount(); ++row) {
            if (list->model()->groupAt(row).groupType == type) {
                return row;
            }
        }
        return -1;
    }
    QRect rectOf(int row) const { return list->listView()->visualRect(list->model()->index(row)); }
    void click(QPointF at) {
        QTest::mouseClick(list->listView()->viewport(), Qt::LeftButton, {}, at.toPoint());
    }
};

} // namespace

TEST(RecordingsList, ScannedCardShowsRowsWithThumbnailsAndIntegrity) {
    ListedCard f;
    ASSERT_NE(f.list, nullptr);
    ASSERT_EQ(f.shell.window().recordingsState(), State::list);
    ASSERT_EQ(f.list->model()->rowCount(), 2);
    RecordingRowDelegate* rows = f.list->delegate();
    for (int row = 0; row < 2; ++row) {
        const RecordGroup& group = f.list->model()->groupAt(row);
        // Painting the visible rows starts their evaluations and thumbnail grabs.
        EXPECT_TRUE(QTest::qWaitFor([&] { return rows->integrity(group.id()).has_value(); }, 20000))
            << row;
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return !rows->thumbnail(group.clips.first().id).isNull(); }, 20000))
            << row;
    }
    // Once both rows have their results, no evaluation is still running.
    EXPECT_EQ(rows->runningEvaluations(), 0);
    // The per-clip sizes are the scan's, not read again by the view.
    const int split = f.rowOf(RecordGroup::GroupType::split);
    const auto sizes = f.list->model()
                           ->index(split)
                           .data(RecordingsListModel::ClipBytesRole)
                           .value<QList<qint64>>();
    ASSERT_EQ(sizes.size(), 2);
    // The reported size is the resized 3,900,000,000 bytes, so it came from the scan.
    EXPECT_EQ(sizes.first(), 3'900'000'000);
}

TEST(RecordingsList, CheckboxChevronAndRowClicksEachDoTheirOwnThing) {
    ListedCard f;
    ASSERT_NE(f.list, nullptr);
    const int split = f.rowOf(RecordGroup::GroupType::split);
    const int single = f.rowOf(RecordGroup::GroupType::single);
    ASSERT_GE(split, 0);
    ASSERT_GE(single, 0);
    const QUuid splitID = f.list->model()->groupAt(split).id();
    const QUuid singleID = f.list->model()->groupAt(single).id();
    // A split starts selected, so the first checkbox click deselects it.
    ASSERT_TRUE(f.vm().selectedGroupIDs().contains(splitID)); // a split starts selected
    const int closedHeight = f.rectOf(split).height();

    // The checkbox toggles once, each time.
    f.click(RecordingRowDelegate::checkboxRect(f.rectOf(split)).center());
    EXPECT_FALSE(f.vm().selectedGroupIDs().contains(splitID));
    f.click(RecordingRowDelegate::checkboxRect(f.rectOf(split)).center());
    EXPECT_TRUE(f.vm().selectedGroupIDs().contains(splitID));

    // The chevron opens the split and grows its row, leaving the selection.
    f.click(RecordingRowDelegate::chevronRect(f.rectOf(split)).center());
    EXPECT_TRUE(f.list->delegate()->openRows().contains(splitID));
    EXPECT_TRUE(f.vm().selectedGroupIDs().contains(splitID));
    QTest::qWait(0);
    // qWait(0) lets the view lay out again. The open row grows by two clip lines plus 8 pixels.
    EXPECT_EQ(f.rectOf(split).height(),
              closedHeight + 2 * RecordingRowDelegate::clipLineHeight + 8);
    // A click on a clip line is not a click on the recording.
    f.click(QPointF(f.rectOf(split).center().x(), f.rectOf(split).bottom() - 4));
    EXPECT_TRUE(f.vm().selectedGroupIDs().contains(splitID));

    // Anywhere else on the row, the inset at its edge included, toggles it.
    f.click(QPointF(f.rectOf(single).right() - 2, f.rectOf(single).top() + 2));
    EXPECT_TRUE(f.vm().selectedGroupIDs().contains(singleID));
    // A single recording has no chevron: its slot is part of the row.
    f.click(RecordingRowDelegate::chevronRect(f.rectOf(single)).center());
    EXPECT_FALSE(f.vm().selectedGroupIDs().contains(singleID));
    EXPECT_FALSE(f.list->delegate()->openRows().contains(singleID));

    // Closing it again.
    f.click(RecordingRowDelegate::chevronRect(f.rectOf(split)).center());
    EXPECT_FALSE(f.list->delegate()->openRows().contains(splitID));
    QTest::qWait(0);
    EXPECT_EQ(f.rectOf(split).height(), closedHeight);
}

TEST(RecordingsList, AnOpenRowHiddenBySearchReturnsOpen) {
    ListedCard f;
    ASSERT_NE(f.list, nullptr);
    const int split = f.rowOf(RecordGroup::GroupType::split);
    const QUuid splitID = f.list->model()->groupAt(split).id();
    f.click(RecordingRowDelegate::chevronRect(f.rectOf(split)).center());
    ASSERT_TRUE(f.list->delegate()->openRows().contains(splitID));

    // Typing "0007" filters the list down to the single clip, hiding the open split row.
    QTest::keyClicks(f.list->searchField()->lineEdit(), "0007");
    ASSERT_EQ(f.list->model()->rowCount(), 1);
    f.list->searchField()->lineEdit()->clear();
    // After both the field and the view model's search text are cleared, the split comes back. Its
    // height is the base height plus two clip lines and 8 pixels, plus the chips height only when
    // its integrity result has flags, so it is still open.
    f.vm().setSearchText(QString());
    ASSERT_EQ(f.list->model()->rowCount(), 2);
    const int back = f.rowOf(RecordGroup::GroupType::split);
    QTest::qWait(0);
    EXPECT_EQ(f.rectOf(back).height(),
              RecordingRowDelegate::baseHeight + 2 * RecordingRowDelegate::clipLineHeight + 8 +
                  (f.list->delegate()->integrity(splitID) &&
                           !f.list->delegate()->integrity(splitID)->flags.isEmpty()
                       ? RecordingRowDelegate::chipsHeight
                       : 0));
}

TEST(EmptyState, TakesADroppedFolderAndRefusesAFileOrText) {
    QuorvelTest::MediaFixture card;
    const QString clip = card.makeClip("DCIM/100MEDIA/DJI_0001.MP4");
    ViewsTest::ShellFixture f;
    f.shell->showMainWindow();
    auto* empty = qobject_cast<EmptyStateView*>(f.window().recordingsPage(State::empty));
    ASSERT_NE(empty, nullptr);

    // Each case is a drag's URLs or text and whether it must be accepted. From the cases,
    // acceptance goes by the first URL: a local folder first is accepted, and a file first is not.
    struct Case {
        const char* name;
        QList<QUrl> urls;
        QString text;
        bool accepted;
    };
    const QList<Case> cases{
        {"a file", {QUrl::fromLocalFile(clip)}, {}, false},
        {"a file before a folder",
         {QUrl::fromLocalFile(clip), QUrl::fromLocalFile(card.root())},
         {},
         false},
        {"text", {}, "DCIM", false},
        {"a remote folder", {QUrl("https://example.com/DCIM/")}, {}, false},
        {"a folder before a file",
         {QUrl::fromLocalFile(card.root()), QUrl::fromLocalFile(clip)},
         {},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QMimeData data;
        if (!c.urls.isEmpty()) {
            data.setUrls(c.urls);
        }
        if (!c.text.isEmpty()) {
            data.setText(c.text);
        }
        const QPoint centre = empty->rect().center();
        QDragEnterEvent enter(centre, Qt::CopyAction | Qt::MoveAction | Qt::LinkAction, &data,
                              Qt::LeftButton, {});
        // An accepted drag enter marks the view as targeted and lights the border in the accent
        // colour at 0.7 alpha. Otherwise the border stays at the 0.16 overlay.
        QCoreApplication::sendEvent(empty, &enter);
        EXPECT_EQ(enter.isAccepted(), c.accepted);
        EXPECT_EQ(empty->isDropTargeted(), c.accepted);
        QColor lit = Palette::accent();
        lit.setAlphaF(0.7f);
        EXPECT_EQ(empty->borderColor(),
                  c.accepted ? lit : Palette::overlay(0.16, empty->palette()));
        if (c.accepted) {
            // An accepted drag is answered with a copy.
            EXPECT_EQ(enter.dropAction(), Qt::CopyAction);
        }
        // A drop always clears the highlight. An accepted one starts a scan of the folder and sets
        // the source well's path; a refused one leaves the empty state and starts no scan.
        QDropEvent drop(centre, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, {});
        QCoreApplication::sendEvent(empty, &drop);
        EXPECT_FALSE(empty->isDropTargeted());
        EXPECT_EQ(empty->borderColor(), Palette::overlay(0.16, empty->palette()));
        if (c.accepted) {
            EXPECT_EQ(f.window().recordingsState(), State::scanning);
            EXPECT_TRUE(f.waitForScan());
            EXPECT_EQ(f.window().sourceWell()->path(), card.root());
        } else {
            EXPECT_EQ(f.window().recordingsState(), State::empty);
            EXPECT_FALSE(f.shell->viewModel().isScanning());
        }
    }
}

TEST(EmptyState, ShowsTheTaglineUntilAScanOfTheSourceFindsNothing) {
    AppTest::ViewModelFixture f;
    ViewsTest::ScriptedChooser chooser;
    f.vm->setFolderChooser(&chooser);
    AppTest::FakeCard nothing;
    // A fake card whose only entry is a skipped file, so a scan finds no recordings and one
    // skipped file.
    nothing.skipped = {"/<i>cards/notes.txt"};
    f.cards->insert("/<i>cards", nothing);
    EmptyStateView empty(*f.vm);
    const QString tagline = "Long recordings get split into several files on the card. Quorvel "
                            "finds those pieces and joins them back into one.";
    EXPECT_EQ(empty.bodyText(), tagline);

    // A scan with no source chosen leaves the tagline, whatever it says.
    ASSERT_TRUE(f.scan("/<i>cards"));
    // The scan sets a status message, yet the body keeps the tagline because no source was chosen.
    ASSERT_TRUE(f.vm->statusMessage().has_value());
    EXPECT_EQ(empty.bodyText(), tagline);

    // Chosen with the button, a folder without recordings says so, its name as it is.
    chooser.answers.push_back(QStringLiteral("/<i>cards"));
    QSignalSpy finished(f.vm.get(), &ConversionViewModel::scanTaskFinished);
    // The chooser answers with the fake folder, and the test waits up to 5 s for scanTaskFinished.
    QTest::mouseClick(empty.chooseButton(), Qt::LeftButton);
    ASSERT_EQ(chooser.requests.size(), 1);
    ASSERT_TRUE(finished.wait(5000));
    // The body names the folder exactly as it is, angle brackets included, counts the one skipped
    // file, and matches the view model's status message.
    EXPECT_EQ(empty.bodyText(), "No recordings found in <i>cards \u2014 1 file isn't named "
                                "like a DJI or GoPro recording.");
    EXPECT_EQ(empty.bodyText(), *f.vm->statusMessage());
}
