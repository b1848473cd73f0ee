/*
 * Tests for the rename popover. The fixture builds a window with a "Rename files" button to anchor
 * the panel, over a view model that has scanned a FakeCard of five groups. It clears stored
 * templates before and after each test and turns renaming on. Each test opens the popover with
 * showUnder and drives it with simulated clicks and keys. It then checks the view model's rename
 * options, which chips are selected, the stored templates, the counter controls and the preview
 * lines. isDeleted waits on a QPointer rather than checking it at once, because a closed popover
 * is only seen gone after events are processed.
 */
#include "ViewsTestSupport.h"

#include "Views/DesignControls.h"
#include "Views/RenamePopover.h"

#include <QMenu>
#include <QPushButton>
#include <QSettings>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <limits>

namespace {

// A window with a "Rename files" control to open the panel under, over a
// view model that scanned a card of five single recordings (DJI_0001 …).
struct PopoverFixture {
    AppTest::ViewModelFixture model;
    QWidget window;
    QPushButton* anchor = new QPushButton(QStringLiteral("Rename files"));

    PopoverFixture() {
        // Stored templates are wiped so patterns saved by an earlier test or run cannot appear in
        // the saved row; the destructor wipes them again.
        QSettings().remove(RenameTemplates::settingsKey);
        AppTest::FakeCard card;
        for (int i = 1; i <= 5; ++i) {
            // Group i holds one clip named DJI_000i under /card, so the names run DJI_0001 to
            // DJI_0005.
            card.groups.append(AppTest::group("/card", i, {QStringLiteral("DJI_000%1").arg(i)}));
        }
        model.cards->insert("/card", card);
        EXPECT_TRUE(model.scan("/card"));
        // With nothing selected, the preview starts on its "Select recordings to preview" line, as
        // the preview test expects.
        vm().selectNone();
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(anchor);
        layout->addStretch();
        window.resize(600, 400);
        window.show();
        // The window must be exposed before a popover is placed, since the first test compares the
        // popover's top with the anchor's bottom in global coordinates.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
        // Renaming must be on, because turning it off closes any open popover, as the first test
        // shows.
        vm().setRenameEnabled(true);
    }
    ~PopoverFixture() {
        // A popover a test left open is deleted here so it cannot leak into the next fixture or
        // the next test's current().
        if (RenamePopover* open = RenamePopover::current()) {
            delete open;
        }
        QSettings().remove(RenameTemplates::settingsKey);
    }
    ConversionViewModel& vm() { return *model.vm; }
    RenamePopover* open() {
        // showUnder returns the new popover; calling it while one is open replaces the old one,
        // which is then deleted.
        RenamePopover* popover = RenamePopover::showUnder(anchor, vm());
        EXPECT_TRUE(QTest::qWaitForWindowExposed(popover));
        return popover;
    }
    QString pattern() { return vm().renameOptions().pattern; }
    // Copies the whole options and changes only the pattern, so start and digits keep their
    // values.
    void setPattern(const QString& text) {
        auto options = vm().renameOptions();
        options.pattern = text;
        vm().setRenameOptions(options);
    }
};

void click(QWidget* widget) {
    ASSERT_NE(widget, nullptr);
    // Clicks at the widget's centre in its own coordinates; ASSERT_NE only ends this helper, not
    // the calling test.
    QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
}

QList<bool> selected(const QList<RenameChip*>& chips) {
    QList<bool> out;
    for (const RenameChip* chip : chips) {
        out.append(chip->isSelected());
    }
    return out;
}

QStringList texts(const QList<RenameChip*>& chips) {
    QStringList out;
    for (const RenameChip* chip : chips) {
        out.append(chip->text());
    }
    return out;
}

QStringList lines(const RenamePopover* popover) {
    QStringList out;
    for (const ElidedLine* line : popover->previewLines()) {
        out.append(line->text());
    }
    return out;
}

// qWaitFor keeps processing events until the pointer clears, returning false if its default
// timeout passes first.
bool isDeleted(const QPointer<RenamePopover>& popover) {
    return QTest::qWaitFor([&] { return popover.isNull(); });
}

TEST(RenamePopover, OpensUnderItsAnchorAndClosesAsRenamingDoes) {
    PopoverFixture f;
    QPointer<RenamePopover> popover = f.open();
    EXPECT_EQ(RenamePopover::current(), popover);
    EXPECT_EQ(popover->windowType(), Qt::Popup);
    // The width is fixed at 430 whatever the 600-wide window around the anchor.
    EXPECT_EQ(popover->width(), 430);
    // The popover's top edge lies at or below the anchor's bottom edge, both in global
    // coordinates.
    EXPECT_GE(popover->geometry().top(), f.anchor->mapToGlobal(QPoint(0, f.anchor->height())).y());

    // Opening again replaces it; Escape closes it and leaves renaming on.
    QPointer<RenamePopover> second = f.open();
    // The replaced popover goes away once events run, and current() then refers to the second one.
    EXPECT_TRUE(isDeleted(popover));
    QTest::keyClick(second->patternField(), Qt::Key_Escape);
    EXPECT_TRUE(isDeleted(second));
    EXPECT_TRUE(f.vm().renameEnabled());

    // The close button turns renaming off and closes, keeping the options.
    f.setPattern("{date}_{###}");
    QPointer<RenamePopover> third = f.open();
    // The close button's tooltip warns that it also turns renaming off.
    EXPECT_EQ(third->closeButton()->toolTip(), "Close (turns renaming off)");
    click(third->closeButton());
    EXPECT_FALSE(f.vm().renameEnabled());
    EXPECT_TRUE(isDeleted(third));
    EXPECT_EQ(f.pattern(), "{date}_{###}");

    // A caller's close action runs instead; turning renaming off closes it.
    f.vm().setRenameEnabled(true);
    int closes = 0;
    // When a close action is passed in, the close button calls it once instead of turning renaming
    // off; renameEnabled staying true below shows this.
    QPointer<RenamePopover> fourth = RenamePopover::showUnder(f.anchor, f.vm(), [&] { ++closes; });
    click(fourth->closeButton());
    EXPECT_EQ(closes, 1);
    EXPECT_TRUE(isDeleted(fourth));
    EXPECT_TRUE(f.vm().renameEnabled());
    QPointer<RenamePopover> fifth = f.open();
    // Turning renaming off from the view model also deletes an open popover.
    f.vm().setRenameEnabled(false);
    EXPECT_TRUE(isDeleted(fifth));
}

TEST(RenamePopover, PresetsSetThePatternAndTheCounterFollowsIt) {
    PopoverFixture f;
    RenamePopover* popover = f.open();
    EXPECT_EQ(texts(popover->presetChips()),
              (QStringList{"Original + date", "Date + counter", "Date + time"}));
    // The first preset is selected because the default pattern "{name}_{date}_joined" (seen below)
    // is that preset's pattern.
    EXPECT_EQ(selected(popover->presetChips()), (QList<bool>{true, false, false}));
    // In these tests the save chip exists only while the pattern matches neither a preset nor a
    // saved template, so here there is none and the saved row is hidden.
    EXPECT_EQ(popover->saveChip(), nullptr);
    EXPECT_TRUE(popover->savedRow()->isHidden());
    // The counter is dimmed to 0.45 opacity while the pattern has no "{###}".
    EXPECT_EQ(popover->counterOpacity(), 0.45);

    // Without "{###}" the counter takes no input and keeps its values.
    click(popover->stepUpButton());
    // Digit button 2 would set four digits (see the counter test), yet the options below still
    // show start 1 and three digits.
    click(popover->digitButtons().at(2));
    EXPECT_EQ(f.vm().renameOptions(), (RenamePatternEngine::Options{"{name}_{date}_joined", 1, 3}));

    click(popover->presetChips().at(1));
    // A preset replaces only the pattern: start 1 and digits 3 stay as they were.
    EXPECT_EQ(f.vm().renameOptions(), (RenamePatternEngine::Options{"{date}_flight_{###}", 1, 3}));
    EXPECT_EQ(selected(popover->presetChips()), (QList<bool>{false, true, false}));
    EXPECT_EQ(popover->counterOpacity(), 1.0);
    EXPECT_EQ(popover->patternField()->text(), "{date}_flight_{###}");

    // Typing away from a preset clears its chip; typing it back selects it.
    popover->patternField()->setFocus();
    // end(false) moves the caret to the end without selecting, so the Backspace deletes only the
    // final "}".
    popover->patternField()->end(false);
    QTest::keyClick(popover->patternField(), Qt::Key_Backspace);
    EXPECT_EQ(f.pattern(), "{date}_flight_{###");
    EXPECT_EQ(selected(popover->presetChips()), (QList<bool>{false, false, false}));
    EXPECT_EQ(popover->counterOpacity(), 0.45);
    QTest::keyClicks(popover->patternField(), "}");
    // Chip selection is recomputed from the pattern text on every edit, so restoring the "}"
    // reselects the matching preset.
    EXPECT_EQ(selected(popover->presetChips()), (QList<bool>{false, true, false}));
}

TEST(RenamePopover, TokensGoInAtTheCaretOverTheSelectionOrAtTheEnd) {
    PopoverFixture f;
    f.setPattern("{name}__x");
    RenamePopover* popover = f.open();
    QStringList tips;
    for (const RenameChip* chip : popover->tokenChips()) {
        tips.append(chip->toolTip());
        // Token chips take no focus, so a click on one does not give it the keyboard focus.
        EXPECT_EQ(chip->focusPolicy(), Qt::NoFocus);
    }
    EXPECT_EQ(tips, (QStringList{"First clip name", "Recording date", "Start time", "Counter"}));
    CaretTextField* field = popover->patternField();

    // Not being edited: appended, then the field has the focus after it.
    click(popover->tokenChips().at(3));
    EXPECT_EQ(f.pattern(), "{name}__x{###}");
    ASSERT_TRUE(QTest::qWaitFor([&] { return field->hasFocus(); }));
    EXPECT_EQ(field->cursorPosition(), 14);

    // Position 7 is between the two underscores; the 6-character "{date}" goes in there and the
    // caret lands at 7 + 6 = 13.
    field->setCursorPosition(7);
    click(popover->tokenChips().at(1));
    EXPECT_EQ(f.pattern(), "{name}_{date}_x{###}");
    ASSERT_TRUE(QTest::qWaitFor([&] { return field->cursorPosition() == 13; }));

    // The selection 0 to 6 covers "{name}", which the inserted "{time}" replaces.
    field->setSelection(0, 6);
    click(popover->tokenChips().at(2));
    EXPECT_EQ(f.pattern(), "{time}_{date}_x{###}");
    EXPECT_EQ(field->text(), f.pattern());
}

TEST(RenamePopover, SavedTemplatesOutliveThePopover) {
    PopoverFixture f;
    f.setPattern("{date}_{###}");
    RenamePopover* popover = f.open();
    RenameChip* save = popover->saveChip();
    ASSERT_NE(save, nullptr);
    // The save chip shows the full-width plus sign "＋".
    EXPECT_EQ(save->text(), QStringLiteral("\uFF0B"));
    EXPECT_EQ(save->toolTip(), "Save current pattern as a template");
    // While nothing is saved, the save chip sits at the end of the presets row.
    EXPECT_TRUE(popover->presetsRow()->isAncestorOf(save));

    click(save);
    EXPECT_FALSE(popover->savedRow()->isHidden());
    EXPECT_EQ(texts(popover->templateChips()), QStringList{"{date}_{###}"});
    EXPECT_EQ(selected(popover->templateChips()), QList<bool>{true});
    EXPECT_EQ(popover->saveChip(), nullptr);
    // Saving writes the pattern to QSettings at once, where RenameTemplates::load reads it back.
    EXPECT_EQ(RenameTemplates::load(QSettings()).patterns, QStringList{"{date}_{###}"});

    // A second one, saved without its trailing space; "＋" now ends the saved row.
    f.setPattern("{time} ");
    ASSERT_NE(popover->saveChip(), nullptr);
    EXPECT_TRUE(popover->savedRow()->isAncestorOf(popover->saveChip()));
    click(popover->saveChip());
    EXPECT_EQ(f.pattern(), "{time} ");
    // Neither template is selected, because "{time} " with its space is not equal to either stored
    // text.
    EXPECT_EQ(selected(popover->templateChips()), (QList<bool>{false, false}));
    // The save chip still goes away, since the trimmed pattern is now a saved template.
    EXPECT_EQ(popover->saveChip(), nullptr);
    popover->close();

    // Opened again, it reads them back; a template chip sets the pattern alone.
    f.vm().setRenameOptions({"{name}", 7, 4});
    QPointer<RenamePopover> reopened = f.open();
    ASSERT_EQ(texts(reopened->templateChips()), (QStringList{"{date}_{###}", "{time}"}));
    click(reopened->templateChips().at(1));
    EXPECT_EQ(f.vm().renameOptions(), (RenamePatternEngine::Options{"{time}", 7, 4}));
    EXPECT_EQ(selected(reopened->templateChips()), (QList<bool>{false, true}));

    // Deleting the chosen one keeps the pattern and offers "＋" again.
    reopened->templateMenu("{time}")->actions().first()->trigger();
    EXPECT_EQ(f.pattern(), "{time}");
    EXPECT_EQ(texts(reopened->templateChips()), QStringList{"{date}_{###}"});
    ASSERT_NE(reopened->saveChip(), nullptr);
    EXPECT_TRUE(reopened->savedRow()->isAncestorOf(reopened->saveChip()));
    QMenu* menu = reopened->templateMenu("{date}_{###}");
    EXPECT_EQ(menu->actions().first()->text(), "Delete Template");
    menu->actions().first()->trigger();
    // With the last template deleted, the saved row hides and the save chip returns to the presets
    // row.
    EXPECT_TRUE(reopened->savedRow()->isHidden());
    ASSERT_NE(reopened->saveChip(), nullptr);
    EXPECT_TRUE(reopened->presetsRow()->isAncestorOf(reopened->saveChip()));
    EXPECT_EQ(RenameTemplates::load(QSettings()).patterns, QStringList{});
}

TEST(RenamePopover, ManySavedTemplatesWrapAndThePanelGrowsToShowThem) {
    PopoverFixture f;
    RenamePopover* popover = f.open();
    // Height with no saved row, used as the baseline below.
    const int bare = popover->height();
    {
        QSettings settings;
        // The templates are written straight to settings; the popover is then closed and opened
        // again so that the new one loads them.
        RenameTemplates{
            {"{name}_{date}_take", "{date}_{time}_{###}", "{name}_{time}_b", "{###}_{name}_cam"}}
            .save(settings);
    }
    popover->close();
    popover = f.open();
    const QList<RenameChip*> chips = popover->templateChips();
    ASSERT_EQ(chips.size(), 4);
    // The last chip lying lower than the first shows that the four chips wrapped onto a second
    // line.
    EXPECT_GT(chips.last()->y(), chips.first()->y());
    // The panel grows by more than two chip heights over its height without saved templates.
    EXPECT_GT(popover->height(), bare + 2 * chips.first()->height());
    // The last line's chips lie inside the panel, above the pattern row.
    const QPoint bottom = chips.last()->mapTo(popover, QPoint(0, chips.last()->height()));
    EXPECT_LT(bottom.y(), popover->patternField()->mapTo(popover, QPoint()).y());
}

TEST(RenamePopover, CounterStepsWithinItsRangeAndTakesTypedNumbers) {
    PopoverFixture f;
    f.vm().setRenameOptions({"{###}", 998, 3});
    RenamePopover* popover = f.open();
    QLineEdit* field = popover->startField();
    // The start is shown in the locale's number format, with grouping where the locale uses it.
    EXPECT_EQ(field->text(), QLocale().toString(998));
    const auto checked = [&] {
        QList<bool> out;
        for (const QAbstractButton* button : popover->digitButtons()) {
            out.append(button->isChecked());
        }
        return out;
    };
    // Three digits checks the middle of the three digit buttons.
    EXPECT_EQ(checked(), (QList<bool>{false, true, false}));

    // The first step goes from 998 to 999. The second does nothing, because 999 is the top of the
    // stepping range, and the up button is then disabled.
    click(popover->stepUpButton());
    click(popover->stepUpButton());
    EXPECT_EQ(f.vm().renameOptions().start, 999);
    EXPECT_FALSE(popover->stepUpButton()->isEnabled());
    EXPECT_EQ(field->text(), QLocale().toString(999));

    click(popover->digitButtons().at(2));
    EXPECT_EQ(f.vm().renameOptions().digits, 4);
    EXPECT_EQ(checked(), (QList<bool>{false, false, true}));

    // A number above the steps' range is taken; text that is none is not.
    for (const auto& [typed, start] : {std::pair{QStringLiteral("1500"), qint64(1500)},
                                       {QStringLiteral("abc"), qint64(1500)},
                                       {QStringLiteral("-3"), qint64(-3)}}) {
        field->setFocus();
        field->selectAll();
        QTest::keyClicks(field, typed);
        QTest::keyClick(field, Qt::Key_Return);
        EXPECT_EQ(f.vm().renameOptions().start, start) << typed.toStdString();
        EXPECT_EQ(field->text(), QLocale().toString(start));
    }
    // Stepping from -3 moves into the range at 0, its bottom, so the down button turns disabled.
    click(popover->stepUpButton());
    EXPECT_EQ(f.vm().renameOptions().start, 0);
    EXPECT_FALSE(popover->stepDownButton()->isEnabled());

    // The largest start there is is taken, and steps back into the range.
    field->setFocus();
    field->selectAll();
    QTest::keyClicks(field, QLocale().toString(std::numeric_limits<qint64>::max()));
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(f.vm().renameOptions().start, std::numeric_limits<qint64>::max());
    EXPECT_FALSE(popover->stepUpButton()->isEnabled());
    // One step down from the largest qint64 moves back to 999, the top of the stepping range.
    click(popover->stepDownButton());
    EXPECT_EQ(f.vm().renameOptions().start, 999);
}

TEST(RenamePopover, PreviewFollowsTheSelectionAndTheOptions) {
    PopoverFixture f;
    f.vm().setRenameOptions({"{name}_{###}", 1, 4});
    RenamePopover* popover = f.open();
    // With nothing selected, the preview shows only its hint line.
    EXPECT_EQ(lines(popover), QStringList{"Select recordings to preview"});
    const int emptyHeight = popover->height();

    f.vm().selectAll();
    // Each previewed recording takes two lines: its current name with an arrow, then its new name.
    // With "{name}_{###}", start 1 and four digits, the first becomes DJI_0001_0001.mp4 with a
    // lower-case extension. Only three of the five selected recordings are listed.
    EXPECT_EQ(lines(popover),
              (QStringList{"DJI_0001.MP4 \u2192", "DJI_0001_0001.mp4", "DJI_0002.MP4 \u2192",
                           "DJI_0002_0002.mp4", "DJI_0003.MP4 \u2192", "DJI_0003_0003.mp4"}));
    EXPECT_GT(popover->height(), emptyHeight);

    // With the first recording deselected and the first preset chosen, "{date}" gives nothing for
    // these clips, which leaves the double underscore in "DJI_0002__joined".
    f.vm().toggleSelection(f.vm().groups().at(0));
    click(popover->presetChips().at(0));
    EXPECT_EQ(lines(popover).mid(0, 2),
              (QStringList{"DJI_0002.MP4 \u2192", "DJI_0002__joined.mp4"}));

    // A long result is shortened in the middle, its whole text as the tooltip.
    f.setPattern(QString(120, QLatin1Char('x')) + "{###}");
    // Lets pending events run so the preview lines are laid out and elided at their new width
    // before they are checked.
    QTest::qWait(0);
    ElidedLine* result = popover->previewLines().at(1);
    EXPECT_TRUE(result->isElided());
    // The elided line stays inside the popover's width, and its tooltip carries the whole text as
    // rich text.
    EXPECT_LE(result->geometry().right(), popover->width());
    EXPECT_EQ(result->toolTip(), Qt::convertFromPlainText(result->text()));
}

} // namespace
