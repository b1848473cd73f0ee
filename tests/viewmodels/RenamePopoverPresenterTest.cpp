/*
 * Tests the rename popover presenter: which preset and saved-template chips are selected, where
 * the save chip goes and whether the counter is enabled for a pattern. It also checks parsing and
 * stepping the counter start, and the preview lines built from the conversion view model. The
 * preview tests run a real view model over a fake card through the AppTest fixtures. They change
 * its selection and rename options, then read the first rows back through the presenter.
 */
#include "../app/AppTestSupport.h"

#include "Views/Models/RenamePopoverPresenter.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

namespace P = RenamePopoverPresenter;
using Place = P::SavePlace;

// Start 1 with three-digit padding; only the pattern text varies between cases.
RenamePatternEngine::Options pattern(const QString& text) {
    return {text, 1, 3};
}

QList<bool> selections(const QList<P::Chip>& chips) {
    QList<bool> out;
    for (const P::Chip& chip : chips) {
        out.append(chip.selected);
    }
    return out;
}

TEST(RenamePopoverPresenter, SelectsChipsAndPlacesTheSaveChip) {
    struct Case {
        const char* name;
        QString pattern;
        QStringList saved;
        QList<bool> presets;
        QList<bool> templates;
        Place place;
        bool counter;
    };
    // A chip is selected only when the pattern equals its text exactly, so letter case or padding
    // breaks the match. The save chip goes to the presets row when nothing is saved and to the
    // saved row otherwise. It has no place when the pattern is blank, already matches a chip, or
    // matches one once trimmed. Only the literal {###} token enables the counter.
    const Case cases[] = {
        {"first use: preset, nothing to save",
         "{name}_{date}_joined",
         {},
         {true, false, false},
         {},
         Place::none,
         false},
        {"counter preset", "{date}_flight_{###}", {}, {false, true, false}, {}, Place::none, true},
        {"own pattern, nothing saved",
         "{date}_{###}",
         {},
         {false, false, false},
         {},
         Place::presetsRow,
         true},
        {"own pattern, others saved",
         "{date}_{###}",
         {"{name}"},
         {false, false, false},
         {false},
         Place::savedRow,
         true},
        {"saved pattern chosen",
         "{name}",
         {"{time}", "{name}"},
         {false, false, false},
         {false, true},
         Place::none,
         false},
        {"trailing space: trimmed form saved, chip not selected",
         "{name} ",
         {"{name}"},
         {false, false, false},
         {false},
         Place::none,
         false},
        {"padded preset cannot be saved",
         "  {date}_{time}\n",
         {},
         {false, false, false},
         {},
         Place::none,
         false},
        {"blank", " \n\t ", {}, {false, false, false}, {}, Place::none, false},
        {"empty", "", {"x"}, {false, false, false}, {false}, Place::none, false},
        {"counter token only", "{###}", {}, {false, false, false}, {}, Place::presetsRow, true},
        {"two number signs", "{##}", {}, {false, false, false}, {}, Place::presetsRow, false},
        {"no closing brace", "{###", {}, {false, false, false}, {}, Place::presetsRow, false},
        {"other case of a preset",
         "{NAME}_{date}_joined",
         {},
         {false, false, false},
         {},
         Place::presetsRow,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const P::State state = P::of(pattern(c.pattern), RenameTemplates{c.saved});
        EXPECT_EQ(selections(state.presets), c.presets);
        EXPECT_EQ(selections(state.templates), c.templates);
        EXPECT_EQ(state.savePlace, c.place);
        EXPECT_EQ(state.counterEnabled, c.counter);
        // A disabled counter is dimmed to 0.45 opacity, not hidden.
        EXPECT_EQ(state.counterOpacity, c.counter ? 1.0 : 0.45);
    }
    const P::State first = P::of(pattern("{name}_{date}_joined"), {});
    ASSERT_EQ(first.presets.size(), 3);
    // Chips compare by label, pattern and selection, so this pins the second preset exactly.
    EXPECT_EQ(first.presets.at(1), (P::Chip{"Date + counter", "{date}_flight_{###}", false}));
    EXPECT_EQ(first.presets.at(2).pattern, "{date}_{time}");
}

TEST(RenamePopoverPresenter, ReadsTheStartInTheLocaleAndStepsWithinTheRange) {
    const QLocale c = QLocale::c();
    const QLocale german(QLocale::German, QLocale::Germany);
    constexpr qint64 max = std::numeric_limits<qint64>::max();
    constexpr qint64 min = std::numeric_limits<qint64>::min();

    EXPECT_EQ(P::parseStart("42", c), 42);
    EXPECT_EQ(P::parseStart(" -7 ", c), -7);
    EXPECT_EQ(P::parseStart("1500", c), 1500);
    // The German locale accepts its group separator, while the C locale rejects 1.5 as a fraction.
    // The full qint64 range round-trips through startText, and one past the maximum gives no value
    // instead of wrapping.
    EXPECT_EQ(P::parseStart("1.500", german), 1500);
    EXPECT_EQ(P::parseStart("9223372036854775807", c), max);
    EXPECT_EQ(P::parseStart(P::startText(max, german), german), max);
    EXPECT_EQ(P::parseStart(P::startText(min, c), c), min);
    for (const char* bad : {"", "abc", "1.5", "12x", "9223372036854775808"}) {
        EXPECT_EQ(P::parseStart(bad, c), std::nullopt) << bad;
    }

    struct Step {
        qint64 start;
        qint64 up;
        qint64 down;
    };
    // Stepping stays within 0 to 999. Inside, it moves by one and stops at the ends. Above 999 it
    // steps down to 999 and cannot step up, and below 0 it steps up to 0 and cannot step down.
    // canStepUp and canStepDown are true exactly when the step changes the value.
    const Step steps[] = {
        {1, 2, 0},         {0, 1, 0},   {999, 999, 998}, {998, 999, 997},
        {1500, 1500, 999}, {-5, 0, -5}, {max, max, 999}, {min, 0, min},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.start);
        EXPECT_EQ(P::steppedUp(s.start), s.up);
        EXPECT_EQ(P::steppedDown(s.start), s.down);
        EXPECT_EQ(P::canStepUp(s.start), s.up != s.start);
        EXPECT_EQ(P::canStepDown(s.start), s.down != s.start);
    }
}

// The preview of the first three selected recordings, as the view model
// renders them with the popover's options.
struct PreviewFixture {
    AppTest::ViewModelFixture model;

    PreviewFixture() {
        AppTest::FakeCard card;
        for (int i = 1; i <= 5; ++i) {
            // Five single recordings, DJI_0001 to DJI_0005, plus a sixth, dji_0001, that differs
            // from the first only in case. Only DJI_0001 gets a capture date.
            card.groups.append(AppTest::group("/card", i, {QStringLiteral("DJI_000%1").arg(i)}));
        }
        card.groups.append(AppTest::group("/card", 6, {QStringLiteral("dji_0001")}));
        model.cards->insert("/card", card);
        model.dates->byStem.insert("DJI_0001",
                                   QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9), Qt::UTC));
        EXPECT_TRUE(model.scan("/card"));
    }
    ConversionViewModel& vm() { return *model.vm; }
    // previewLimit caps the rows the view model renders, and the presenter turns them into lines
    // or a hint.
    P::Preview preview() { return P::preview(vm().renamePreviewRows(P::previewLimit)); }
    QStringList results() {
        QStringList out;
        for (const P::PreviewLine& line : preview().lines) {
            out.append(line.result);
        }
        return out;
    }
};

TEST(RenamePopoverPresenter, PreviewsTheFirstThreeSelectedRecordings) {
    PreviewFixture f;
    f.vm().selectSplits(); // none: every recording is single
    EXPECT_EQ(f.preview(), (P::Preview{QStringLiteral("Select recordings to preview"), {}}));

    f.vm().selectAll();
    // Width 4 pads the counter, which counts up from 1 down the list.
    f.vm().setRenameOptions({"{name}_{###}", 1, 4});
    const P::Preview all = f.preview();
    EXPECT_EQ(all.hint, std::nullopt);
    ASSERT_EQ(all.lines.size(), 3);
    EXPECT_EQ(all.lines.at(0).original, QStringLiteral("DJI_0001.MP4 \u2192"));
    EXPECT_EQ(all.lines.at(0).id, f.vm().groups().at(0).id());
    EXPECT_EQ(f.results(),
              (QStringList{"DJI_0001_0001.mp4", "DJI_0002_0002.mp4", "DJI_0003_0003.mp4"}));

    // Names alike (regardless of case) get _2; a pattern that renders to
    // nothing falls back to the clip's name; illegal characters become "-".
    f.vm().selectNone();
    f.vm().toggleSelection(f.vm().groups().at(0));
    f.vm().toggleSelection(f.vm().groups().at(5));
    f.vm().toggleSelection(f.vm().groups().at(1));
    // Lines follow the list order, recordings 0, 1 and 5, not the order they were toggled. Only
    // DJI_0001 has a date, so the other two fall back to their names.
    f.vm().setRenameOptions({"{date}", 1, 3});
    EXPECT_EQ(f.results(), (QStringList{"2024-03-05.mp4", "DJI_0002.mp4", "dji_0001.mp4"}));
    f.vm().setRenameOptions({"{name}", 1, 3});
    // DJI_0001 and dji_0001 match regardless of case, so the later one gets _2.
    EXPECT_EQ(f.results(), (QStringList{"DJI_0001.mp4", "DJI_0002.mp4", "dji_0001_2.mp4"}));
    f.vm().setRenameOptions({"a/b:c*d?e\"f<g>h|i\\{time}", 1, 3});
    EXPECT_EQ(f.results().first(), "a-b-c-d-e-f-g-h-i-14.07.09.mp4");
}

TEST(RenamePopoverPresenter, AStartAtTheTopOfTheRangePreviewsWithoutFailing) {
    PreviewFixture f;
    f.vm().selectAll();
    // The start is the qint64 maximum, so the counter has no room to advance.
    f.vm().setRenameOptions({"{###}", std::numeric_limits<qint64>::max(), 4});
    const QStringList results = f.results();
    ASSERT_EQ(results.size(), 3);
    EXPECT_EQ(results.at(0), "9223372036854775807.mp4");
    // Past the top the counter stays there, and the names stay apart.
    EXPECT_EQ(results.at(1), "9223372036854775807_2.mp4");
    EXPECT_EQ(results.at(2), "9223372036854775807_3.mp4");
}

} // namespace
