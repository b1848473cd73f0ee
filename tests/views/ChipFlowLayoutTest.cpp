/*
 * Checks ChipFlowLayout's pure sizing and placement functions and the layout built on them: chips
 * go left to right with gaps of 5 across and down, wrap when the next chip would pass the width,
 * and each row is as tall as its tallest chip.
 */
#include "Views/ChipFlowLayout.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QWidget>

namespace {

QList<QSize> chips(std::initializer_list<QSize> sizes) {
    return QList<QSize>(sizes);
}

TEST(ChipFlowLayout, WrapsWhenTheNextChipDoesNotFit) {
    struct Case {
        const char* name;
        QList<QSize> chips;
        std::optional<int> width;
        QSize size;
        QList<QPoint> points; // placed in a rect of `width` (or 1000) at (10, 20)
    };
    // In "three in 100", 40 + 5 + 50 = 95 fits, but 5 + 60 more would pass 100, so the third chip
    // wraps to y = 20 + 20 + 5 = 45; in "fits only without the gap", 40 + 5 + 56 = 101 wraps.
    const Case cases[] = {
        {"none", {}, 100, {0, 0}, {}},
        {"three in 100",
         chips({{40, 20}, {50, 20}, {60, 20}}),
         100,
         {95, 45},
         {{10, 20}, {55, 20}, {10, 45}}},
        {"exactly full fits", chips({{40, 20}, {55, 20}}), 100, {100, 20}, {{10, 20}, {55, 20}}},
        {"fits only without the gap",
         chips({{40, 20}, {56, 20}}),
         100,
         {56, 45},
         {{10, 20}, {10, 45}}},
        {"unbounded is one row",
         chips({{40, 20}, {50, 30}, {60, 10}}),
         std::nullopt,
         {160, 30},
         {{10, 20}, {55, 20}, {110, 20}}},
        {"over-wide stands alone",
         chips({{30, 20}, {150, 20}, {30, 20}}),
         100,
         {150, 70},
         {{10, 20}, {10, 45}, {10, 70}}},
        {"rows as tall as their tallest",
         chips({{40, 30}, {40, 10}, {40, 10}}),
         90,
         {85, 45},
         {{10, 20}, {55, 20}, {10, 55}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // With no width nothing wraps; placements gets 1000 instead, which holds every chip in
        // these cases on one row.
        EXPECT_EQ(ChipFlowLayout::sizeThatFits(c.chips, c.width, 5, 5), c.size);
        EXPECT_EQ(
            ChipFlowLayout::placements(c.chips, QRect(10, 20, c.width.value_or(1000), 500), 5, 5),
            c.points);
    }
}

TEST(ChipFlowLayout, GivesItsWidgetAHeightForItsWidth) {
    QWidget host;
    auto* layout = new ChipFlowLayout(5, 5, &host);
    for (int width : {40, 50, 60}) {
        auto* chip = new QLabel;
        chip->setFixedSize(width, 20);
        layout->addWidget(chip);
    }
    EXPECT_TRUE(layout->hasHeightForWidth());
    // The same chips as "three in 100": width 100 wraps to two rows of 20 plus a gap of 5, width
    // 200 holds one row, and sizeHint is the unwrapped 40 + 5 + 50 + 5 + 60 = 160.
    EXPECT_EQ(layout->heightForWidth(100), 45);
    EXPECT_EQ(layout->heightForWidth(200), 20);
    EXPECT_EQ(layout->sizeHint(), QSize(160, 20));

    host.resize(100, 45);
    layout->setGeometry(QRect(0, 0, 100, 45));
    EXPECT_EQ(layout->itemAt(2)->geometry(), QRect(0, 25, 60, 20));
    EXPECT_EQ(layout->itemAt(1)->geometry(), QRect(45, 0, 50, 20));
}

} // namespace
