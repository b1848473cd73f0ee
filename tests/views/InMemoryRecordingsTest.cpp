/*
 * Tests the recordings list and its column header over recordings that exist only in memory, by
 * clicking, typing and sending events and then reading back the view model, the model's rows,
 * widget geometry and painted pixels. InMemoryList puts a fake card at "/card", scans it, and only
 * then builds and shows a RecordingsList over the scanned view model, so every test starts from
 * finished groups. cardOf makes cards whose clip stems are numbered from the recording and clip
 * index, so searches can pick out single recordings. The tests cover sort titles and their look,
 * column alignment with and without a scroll bar, the summary line and no-match notice, literal
 * display of markup in names, and clearing per-row state on a rescan.
 */
#include "ViewsTestSupport.h"

#include "Views/ColumnHeaderBar.h"
#include "Views/RecordingsList.h"

#include <QHelpEvent>
#include <QLineEdit>
#include <QScrollBar>
#include <QTextDocument>
#include <QToolTip>

#include <gtest/gtest.h>

using AppTest::FakeCard;
using SortKey = ConversionViewModel::SortKey;

namespace {

// The recordings list over recordings held in memory: nothing on disk, so
// names, sizes and counts are whatever a test needs.
struct InMemoryList {
    // Declared before list, so the list is destroyed first while the view model it shows still
    // exists.
    AppTest::ViewModelFixture fixture;
    std::unique_ptr<RecordingsList> list;

    // The scan runs before the list is built, so the list is created over groups that already
    // exist; thumbnails goes to the list as given and may be null.
    explicit InMemoryList(const FakeCard& card, QSize size = {1100, 500},
                          ThumbnailManager* thumbnails = nullptr) {
        fixture.cards->insert(QStringLiteral("/card"), card);
        EXPECT_TRUE(fixture.scan(QStringLiteral("/card")));
        list = std::make_unique<RecordingsList>(vm(), thumbnails);
        list->resize(size);
        list->show();
        // Waiting for exposure gives the list real geometry, which the tests' rects and pixel
        // grabs rely on.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(list.get()));
    }
    ConversionViewModel& vm() { return *fixture.vm; }
    // Reads names through the list's own model, so the order and filtering the user sees are what
    // get compared.
    QStringList shownNames() const {
        QStringList names;
        for (int row = 0; row < list->model()->rowCount(); ++row) {
            names.append(list->model()->groupAt(row).displayName());
        }
        return names;
    }
    QString summary() const {
        // "(none)" stands in when the header shows no count, so a missing count fails comparisons
        // with a readable value.
        return list->sectionHead()->countText().value_or(QStringLiteral("(none)"));
    }
    QRect rowRect(int row) const {
        // visualRect is in viewport coordinates; shifting by the viewport's offset puts the row in
        // list coordinates, the same frame inList uses for header widgets.
        const QRect inViewport = list->listView()->visualRect(list->model()->index(row));
        return inViewport.translated(list->listView()->viewport()->mapTo(list.get(), QPoint()));
    }
    QRect inList(const QWidget* widget) const {
        return QRect(widget->mapTo(list.get(), QPoint()), widget->size());
    }
    void search(const QString& text) {
        // Both the field and the view model's search text are emptied before typing, so an earlier
        // search never carries over; keyClicks then sends one keystroke at a time, as a user
        // would.
        QLineEdit* edit = list->searchField()->lineEdit();
        edit->clear();
        vm().setSearchText(QString());
        QTest::keyClicks(edit, text);
    }
};

// Stems are DJI_ plus n*10+c padded to four digits: recording 1 with three clips gives DJI_0010,
// DJI_0011 and DJI_0012, and recording 3 gives DJI_0030 to DJI_0032, so "0010" matches recording 1
// alone.
FakeCard cardOf(int recordings, int clipsEach = 2) {
    FakeCard card;
    for (int n = 1; n <= recordings; ++n) {
        QStringList stems;
        for (int c = 0; c < clipsEach; ++c) {
            stems.append(QStringLiteral("DJI_%1").arg(n * 10 + c, 4, 10, QChar('0')));
        }
        card.groups.append(AppTest::group(QStringLiteral("/card"), n, stems));
    }
    return card;
}

} // namespace

TEST(RecordingsHeader, TitlesSortTheListAndShowTheSort) {
    FakeCard card;
    // Durations 5, 50, 20 and sizes 900, 100, 500 million bytes are chosen so that name, duration
    // and size each give a different order.
    card.groups = {AppTest::group("/card", 1, {"b_short"}, 5),
                   AppTest::group("/card", 2, {"A_long"}, 50),
                   AppTest::group("/card", 3, {"c_mid"}, 20)};
    card.sizes = {{"/card/b_short.MP4", 900'000'000},
                  {"/card/A_long.MP4", 100'000'000},
                  {"/card/c_mid.MP4", 500'000'000}};
    InMemoryList f(card);
    ColumnHeaderBar* bar = f.list->columnHeader();
    const Palette::Appearance appearance = appearanceOf(f.list.get());
    const QList<SortKey> keys{SortKey::name, SortKey::date, SortKey::duration, SortKey::size};

    // After a scan the list is in the order found and no title is lit.
    EXPECT_EQ(f.shownNames(), QStringList({"b_short", "A_long", "c_mid"}));
    for (SortKey key : keys) {
        EXPECT_FALSE(bar->label(key)->state().chevronVisible);
        EXPECT_EQ(bar->label(key)->state().textColour, Palette::textTertiary(appearance));
    }

    struct Step {
        SortKey clicked;
        bool ascending;
        QStringList order;
    };
    // Each new key starts in its own direction: duration and size descending, name ascending;
    // clicking the same key again flips it, as the second duration step shows.
    const QList<Step> steps{
        {SortKey::duration, false, {"A_long", "c_mid", "b_short"}},
        {SortKey::duration, true, {"b_short", "c_mid", "A_long"}},
        {SortKey::name, true, {"A_long", "b_short", "c_mid"}},
        {SortKey::size, false, {"b_short", "c_mid", "A_long"}},
        {SortKey::name, true, {"A_long", "b_short", "c_mid"}},
    };
    for (const Step& step : steps) {
        // Both traces name the step in a failure message, since the loop runs the same checks for
        // every step.
        SCOPED_TRACE(int(step.clicked));
        SCOPED_TRACE(step.order.join(' ').toStdString());
        QTest::mouseClick(bar->label(step.clicked), Qt::LeftButton);
        EXPECT_EQ(f.vm().sortKey(), step.clicked);
        EXPECT_EQ(f.vm().sortAscending(), step.ascending);
        EXPECT_EQ(f.shownNames(), step.order);
        for (SortKey key : keys) {
            const SortLabelState state = bar->label(key)->state();
            EXPECT_EQ(state.chevronVisible, key == step.clicked);
            EXPECT_EQ(state.textColour,
                      key == step.clicked ? Palette::accent() : Palette::textTertiary(appearance));
        }
        // Only the active title's chevron is checked for direction; the others are hidden above.
        EXPECT_EQ(bar->label(step.clicked)->state().chevron,
                  step.ascending ? SortLabelState::Chevron::up : SortLabelState::Chevron::down);
    }

    // Hover lights an inactive title only; leaving puts it back.
    SortLabel* date = bar->label(SortKey::date);
    SortLabel* name = bar->label(SortKey::name);
    // Local, window and screen positions are all (2, 2), inside the label.
    QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(date, &enter);
    EXPECT_EQ(date->state().textColour, Palette::textPrimary(appearance));
    QCoreApplication::sendEvent(date, &leave);
    EXPECT_EQ(date->state().textColour, Palette::textTertiary(appearance));
    // Name is the active sort key here, so hover leaves it in the accent colour rather than
    // lighting it.
    QCoreApplication::sendEvent(name, &enter);
    EXPECT_EQ(name->state().textColour, Palette::accent());

    EXPECT_EQ(bar->label(SortKey::duration)->toolTip(), "Sort by duration");
    // FILES is a plain title: no click target, no help text.
    EXPECT_EQ(qobject_cast<QAbstractButton*>(bar->filesTitle()), nullptr);
    EXPECT_TRUE(bar->filesTitle()->toolTip().isEmpty());
    // The last step left the list sorted by name, so an unchanged key shows the click on FILES did
    // nothing.
    QTest::mouseClick(bar->filesTitle(), Qt::LeftButton);
    EXPECT_EQ(f.vm().sortKey(), SortKey::name);
}

TEST(RecordingsHeader, TitlesStandOverTheRowColumnsWithAndWithoutAScrollBar) {
    // Two rows fit in the 400-pixel-high list, sixty do not, so the columns are checked once
    // without a vertical scroll bar and once with one.
    for (const int recordings : {2, 60}) {
        SCOPED_TRACE(recordings);
        InMemoryList f(cardOf(recordings), {1000, 400});
        // Lets pending layout run before the scroll bar's visibility is read.
        QTest::qWait(0);
        EXPECT_EQ(f.list->listView()->verticalScrollBar()->isVisible(), recordings > 2);
        const QRect row = f.rowRect(0);
        const RecordingRowDelegate::Columns columns = RecordingRowDelegate::columnRects(row);
        ColumnHeaderBar* bar = f.list->columnHeader();
        const struct {
            const char* title;
            const QWidget* widget;
            QRectF column;
        } pairs[] = {
            {"FILES", bar->filesTitle(), columns.files},
            {"DURATION", bar->label(SortKey::duration), columns.duration},
            {"SIZE", bar->label(SortKey::size), columns.size},
        };
        for (const auto& pair : pairs) {
            SCOPED_TRACE(pair.title);
            const QRect title = f.inList(pair.widget);
            EXPECT_NEAR(title.left(), pair.column.left(), 1.0);
            // left() + width() is compared because QRect::right() is one pixel short of it, while
            // the column's QRectF right() is left plus width.
            EXPECT_NEAR(title.left() + title.width(), pair.column.right(), 1.0);
        }
        // The name title only has to start where the row's name starts; its right edge is not
        // checked.
        EXPECT_NEAR(f.inList(bar->label(SortKey::name)).left(),
                    RecordingRowDelegate::nameRect(row).left(), 1.0);
    }
}

TEST(RecordingsList, SummaryLineAndNoMatchNoticeFollowSelectionSearchAndFilter) {
    // Three clips in each of three recordings give the nine clips in the tail; one skipped file
    // and two parse errors supply the rest of the tail.
    FakeCard card = cardOf(3, 3); // three split recordings, nine clips
    card.skipped = {"/card/notes.txt"};
    card.errors = {ClipParseError{QUuid::createUuid(), "/card/DJI_0900.MP4", "unreadable"},
                   ClipParseError{QUuid::createUuid(), "/card/DJI_0901.MP4", "unreadable"}};
    InMemoryList f(card);
    QVSegGroup* segments = f.list->filterGroup();
    auto press = [&](int segment) {
        QTest::mouseClick(segments->segments().at(segment), Qt::LeftButton);
    };
    const QString tail = QStringLiteral(" · 9 clips on card · 1 skipped · 2 unreadable");
    EXPECT_EQ(f.summary(), "3 of 3 selected" + tail); // a scan selects the splits
    EXPECT_FALSE(f.list->noMatchNotice()->isVisible());

    // Segment 1 clears the selection while segment 0 stays the active filter.
    press(1); // None: the selection goes, the filter and its segment stay
    EXPECT_EQ(f.summary(), "0 of 3 selected" + tail);
    EXPECT_TRUE(segments->isActive(0));
    f.vm().toggleSelection(f.vm().groups().at(1));
    EXPECT_EQ(f.summary(), "1 of 3 selected" + tail);

    f.search(QStringLiteral("zzz"));
    EXPECT_EQ(f.list->model()->rowCount(), 0);
    // With rows hidden by the search the summary gains a "showing" prefix and the notice quotes
    // the typed text.
    EXPECT_EQ(f.summary(), "showing 0 of 3 · 1 of 3 selected" + tail);
    EXPECT_TRUE(f.list->noMatchNotice()->isVisible());
    EXPECT_EQ(f.list->noMatchNotice()->text(), "No recordings match “zzz”");

    // A search of only whitespace counts as no search: all three rows, no prefix, no notice.
    f.search(QStringLiteral("  \t"));
    EXPECT_EQ(f.list->model()->rowCount(), 3);
    EXPECT_EQ(f.summary(), "1 of 3 selected" + tail);
    EXPECT_FALSE(f.list->noMatchNotice()->isVisible());

    // Splits selects every split, the ones the search hides too.
    f.search(QStringLiteral(" 0010 "));
    EXPECT_EQ(f.list->model()->rowCount(), 1);
    press(2);
    EXPECT_EQ(f.summary(), "showing 1 of 3 · 3 of 3 selected" + tail);
    EXPECT_TRUE(segments->isActive(2));

    // A filter that leaves nothing without a search is a blank list.
    f.search(QString());
    press(3);
    EXPECT_EQ(f.list->model()->rowCount(), 0);
    EXPECT_EQ(f.summary(), "0 of 3 selected" + tail);
    EXPECT_FALSE(f.list->noMatchNotice()->isVisible());
}

namespace {

// How far right the ink of a painted band reaches, in pixels from its left.
int inkReach(const QImage& image, const QRect& band) {
    // The background is sampled three pixels left of the band at its vertical centre, so the band
    // must not start at the image's left edge.
    const QColor background = image.pixelColor(band.left() - 3, band.center().y());
    int reach = 0;
    for (int x = band.left(); x <= band.right(); ++x) {
        for (int y = band.top(); y <= band.bottom(); ++y) {
            const QColor c = image.pixelColor(x, y);
            // A column counts as ink when any pixel's summed red, green and blue distance from the
            // background exceeds 90; reach is the last such column plus one, so gaps between
            // letters do not shorten it, and it is 0 when nothing is found.
            if (std::abs(c.red() - background.red()) + std::abs(c.green() - background.green()) +
                    std::abs(c.blue() - background.blue()) >
                90) {
                reach = x - band.left() + 1;
                break;
            }
        }
    }
    return reach;
}

// Renders text the way a tooltip decides to, as rich text when Qt::mightBeRichText says so, and
// returns what a reader would see; a raw "<b>x</b>" would come back as "x", so equality with the
// marked-up name proves it was escaped.
QString shownAsToolTip(const QString& text) {
    QTextDocument document;
    if (Qt::mightBeRichText(text)) {
        document.setHtml(text);
    } else {
        document.setPlainText(text);
    }
    return document.toPlainText();
}

} // namespace

TEST(RecordingsList, MarkupInFileNamesShowsLiterally) {
    FakeCard card;
    card.groups = {AppTest::group("/card", 1, {"<b>x</b>"}), AppTest::group("/card", 2, {"x"}),
                   AppTest::group("/card", 3, {"<i>a</i>", "<i>b</i>"})};
    InMemoryList f(card);
    RecordingRowDelegate* rows = f.list->delegate();
    // The rows' evaluations settle their height first.
    for (const RecordGroup& group : f.vm().groups()) {
        // Waits for every group's integrity result, since chips change row heights and the painted
        // positions below depend on them.
        ASSERT_TRUE(QTest::qWaitFor([&] { return rows->integrity(group.id()).has_value(); }));
    }
    QTest::qWait(0);
    EXPECT_EQ(f.list->model()->index(0).data().toString(), "<b>x</b>");

    // Painted as typed: seven more characters of ink than the plain name.
    QListView* view = f.list->listView();
    const QImage image = view->viewport()->grab().toImage();
    auto nameBand = [&](int row) {
        const QRect rect = view->visualRect(f.list->model()->index(row));
        const QRectF name = RecordingRowDelegate::nameRect(rect);
        const bool chips = !rows->integrity(f.list->model()->groupAt(row).id())->flags.isEmpty();
        // The name block is centred in the row, base height plus chip height when there are flags;
        // subtracting half the block (25 with chips, 16 without) gives its top, and the band then
        // starts 2 pixels lower and is 12 high.
        const double top =
            rect.top() +
            (RecordingRowDelegate::baseHeight + (chips ? RecordingRowDelegate::chipsHeight : 0)) /
                2.0 -
            (chips ? 25 : 16); // half the name block
        return QRect(int(name.left()), int(top) + 2, 200, 12);
    };
    const int marked = inkReach(image, nameBand(0));
    const int plain = inkReach(image, nameBand(1));
    ASSERT_GT(plain, 0);
    // "<b>x</b>" is eight characters against one, so a literal paint should reach several times as
    // far as the plain "x"; 4 leaves room for glyph widths.
    EXPECT_GT(marked, 4 * plain);

    // The name's help text reads as the name too.
    const QRect first = view->visualRect(f.list->model()->index(0));
    // A point a little inside the first row's name area, where the name's tooltip applies.
    const QPoint at = RecordingRowDelegate::nameRect(first).toRect().topLeft() + QPoint(4, 10);
    QHelpEvent help(QEvent::ToolTip, at, view->viewport()->mapToGlobal(at));
    QCoreApplication::sendEvent(view->viewport(), &help);
    ASSERT_TRUE(QToolTip::isVisible());
    EXPECT_EQ(shownAsToolTip(QToolTip::text()), "<b>x</b>");
    QToolTip::hideText();

    // A search for markup finds it and the notice quotes it as typed.
    f.search(QStringLiteral("<i>"));
    // A two-clip recording shows its clip names joined by an en dash.
    EXPECT_EQ(f.shownNames(), QStringList({"<i>a</i> \u2013 <i>b</i>"}));
    f.search(QStringLiteral("<u>"));
    EXPECT_EQ(f.list->noMatchNotice()->text(), "No recordings match “<u>”");
}

namespace {

// Ignores the path and time and returns a dark cyan frame of the requested width at 16:9, using
// integer division: width 160 gives 160 by 90.
QCoro::Task<QImage> solidFrame(QString, double, qint64 width) {
    const int w = int(width);
    QImage image(w, w * 9 / 16, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    co_return image;
}

} // namespace

TEST(RecordingsList, ARescanLeavesNothingOfTheOldRowsBehind) {
    // The second loader always returns a null image.
    ThumbnailManager thumbnails(&solidFrame, [](const QString&) { return QImage(); });
    InMemoryList f(cardOf(3), {1100, 500}, &thumbnails);
    RecordingRowDelegate* rows = f.list->delegate();
    const RecordGroup first = f.list->model()->groupAt(0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !rows->thumbnail(first.clips.first().id).isNull(); }));
    QListView* view = f.list->listView();
    const QRect row = view->visualRect(f.list->model()->index(0));
    // Clicking the chevron opens the first row, so there is open-row state for the rescan to
    // clear.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                      RecordingRowDelegate::chevronRect(row).center().toPoint());
    ASSERT_TRUE(rows->openRows().contains(first.id()));

    ASSERT_TRUE(f.fixture.scan(QStringLiteral("/card")));
    // After the rescan, thumbnail, integrity and open-row state kept under the old ids are all
    // gone.
    EXPECT_TRUE(rows->thumbnail(first.clips.first().id).isNull());
    EXPECT_FALSE(rows->integrity(first.id()).has_value());
    EXPECT_TRUE(rows->openRows().isEmpty());
    // The new rows load their own.
    const RecordGroup again = f.list->model()->groupAt(0);
    // The rescan gives the groups new ids, so the new rows cannot reuse the old cache entries and
    // must load again.
    ASSERT_NE(again.id(), first.id());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !rows->thumbnail(again.clips.first().id).isNull(); }));
}
