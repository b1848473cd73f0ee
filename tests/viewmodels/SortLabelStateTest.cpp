/*
 * Checks the header labels of a sortable list. Each title is shown upper-cased, and only the
 * active sort key shows a chevron and the accent colour. The chevron points up for ascending and
 * down for descending. Hover raises inactive titles to primary text, in both light and dark
 * appearance.
 */
#include "Views/Models/SortLabelState.h"

#include <gtest/gtest.h>

namespace {

using Palette::Appearance;
using Chevron = SortLabelState::Chevron;

TEST(SortLabelState, TitlesAndChevronsOverAClickSequence) {
    // The sort after each click, as the view model sets it: a new key sorts
    // ascending for Name and descending for the others; the same key flips.
    struct Step {
        const char* clicked;
        const char* activeKey;
        bool ascending;
    };
    // The first row is the state before any click, with no active key, so every title is inactive.
    const Step steps[] = {
        {"(after a scan)", "", true}, {"Date", "Date", false}, {"Date", "Date", true},
        {"Name", "Name", true},       {"Size", "Size", false}, {"Name", "Name", true},
    };
    const QStringList titles{"Name", "Date", "Duration", "Size"};
    // Both appearances are run because the inactive colour takes the appearance and the accent
    // does not.
    for (const Appearance appearance : {Appearance::light, Appearance::dark}) {
        for (const Step& step : steps) {
            SCOPED_TRACE(step.clicked);
            for (const QString& title : titles) {
                const bool active = title == QLatin1String(step.activeKey);
                const SortLabelState state =
                    SortLabelState::of(title, active, step.ascending, false, appearance);
                EXPECT_EQ(state.text, title.toUpper());
                EXPECT_EQ(state.chevronVisible, active);
                EXPECT_EQ(state.textColour,
                          active ? Palette::accent() : Palette::textTertiary(appearance));
                if (active) {
                    EXPECT_EQ(state.chevron, step.ascending ? Chevron::up : Chevron::down);
                }
            }
        }
    }
}

TEST(SortLabelState, HoverShowsPrimaryTextExceptOnTheActiveTitle) {
    const Appearance dark = Appearance::dark;
    EXPECT_EQ(SortLabelState::of(QStringLiteral("Size"), false, true, true, dark).textColour,
              Palette::textPrimary(dark));
    // The active title keeps the accent even while hovered.
    EXPECT_EQ(SortLabelState::of(QStringLiteral("Size"), true, true, true, dark).textColour,
              Palette::accent());
    EXPECT_EQ(SortLabelState::of(QStringLiteral("Duration"), false, true, false, dark).toolTip,
              QStringLiteral("Sort by duration"));
}

} // namespace
