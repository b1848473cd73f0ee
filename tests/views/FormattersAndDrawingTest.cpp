/*
 * Checks the row formatters and control-drawing helpers as plain functions, feeding them the
 * awkward inputs rows and bars must survive and pinning the metrics buttons, badges and path wells
 * are drawn with.
 */
#include "Views/ControlDrawing.h"
#include "Views/Models/RowFormatting.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace ControlDrawing;

// The list's formatters at the edges the rows must survive.
TEST(DisplayFormatters, NonFiniteAndNegativeValuesReadAsZero) {
    const double inf = std::numeric_limits<double>::infinity();
    // Durations round to the nearest second, 59.5 up to 1:00 and 0.49 down; anything negative or
    // non-finite reads 0:00, and hours don't wrap at a day: 90000 s is 25:00:00.
    const QList<std::pair<double, QString>> durations = {
        {59.5, "1:00"},         {0.49, "0:00"}, {-0.4, "0:00"}, {-61, "0:00"},
        {std::nan(""), "0:00"}, {inf, "0:00"},  {-inf, "0:00"}, {90000, "25:00:00"},
    };
    for (const auto& [seconds, text] : durations) {
        EXPECT_EQ(RowFormatting::formatDuration(seconds), text) << seconds;
    }
    // 1,073,741,823 bytes is 1023.999... MB, which rounds to 1024.
    EXPECT_EQ(RowFormatting::formatBytes(1'073'741'823), "1024 MB");
    EXPECT_EQ(RowFormatting::formatBytes(-5'000'000), "0 MB");
    // Upper-cased as given, trailing space kept.
    EXPECT_EQ(RowFormatting::codecLabel("h264 "), "H264 ");
    EXPECT_EQ(RowFormatting::fpsLabel(29.999), "30 fps");
    EXPECT_EQ(RowFormatting::fpsLabel(std::nullopt), "");
}

TEST(ControlDrawing, BarsClampTheirFractions) {
    const double nan = std::nan("");
    const QList<std::pair<double, double>> cases = {
        {-0.2, 0}, {0, 0}, {0.5, 0.5}, {1.0, 1}, {1.7, 1}, {nan, 1},
    };
    for (const auto& [fraction, clamped] : cases) {
        EXPECT_EQ(clampFraction(fraction), clamped) << fraction;
    }
    const QList<double> widths =
        segmentWidths({{0.5, Qt::green}, {0.25, Qt::red}, {0, Qt::blue}, {0.001, Qt::red}}, 300);
    // Each width is fraction times total, unrounded: 0.001 of 300 is 0.3.
    EXPECT_EQ(widths, (QList<double>{150, 75, 0, 0.3}));
    EXPECT_TRUE(segmentWidths({}, 300).isEmpty());
}

TEST(ControlDrawing, ButtonsBadgesAndWells) {
    EXPECT_EQ(buttonMetrics(false).height, 22);
    EXPECT_EQ(buttonMetrics(false).margin, 11);
    EXPECT_EQ(buttonMetrics(true).height, 28);
    EXPECT_EQ(buttonMetrics(true).margin, 16);
    EXPECT_EQ(buttonMetrics(true).radius, 6);
    for (auto kind : {ButtonKind::standard, ButtonKind::primary, ButtonKind::stop}) {
        EXPECT_EQ(buttonHighlightOpacity(kind), 0.18);
    }
    EXPECT_EQ(buttonHighlightOpacity(ButtonKind::ghost), 0);
    EXPECT_EQ(buttonFill(ButtonKind::ghost, Palette::Appearance::dark).alpha(), 0);
    EXPECT_EQ(buttonLabelColor(ButtonKind::primary, Palette::Appearance::light), QColor(Qt::white));
    EXPECT_NE(buttonLabelColor(ButtonKind::stop, Palette::Appearance::light),
              buttonLabelColor(ButtonKind::stop, Palette::Appearance::dark));
    // Large buttons are wider by their margins only.
    EXPECT_EQ(buttonSize("Start", std::nullopt, ButtonKind::primary, true).width() -
                  buttonSize("Start", std::nullopt, ButtonKind::primary, false).width(),
              10);

    struct Badge {
        bool split;
        qint64 count;
        bool flagged;
        QString text;
        bool tinted;
    };
    // A split badge shows its count even when zero and is always tinted; a single badge is tinted
    // only when flagged.
    const QList<Badge> badges = {
        {true, 3, false, "SPLIT \u00b7 3", true}, {true, 3, true, "SPLIT \u00b7 3", true},
        {true, 0, false, "SPLIT \u00b7 0", true}, {false, 5, false, "SINGLE", false},
        {false, 1, true, "SINGLE", true},
    };
    for (const Badge& b : badges) {
        EXPECT_EQ(badgeText(b.split, b.count), b.text);
        EXPECT_EQ(isBadgeTinted(b.split, b.flagged), b.tinted) << b.text.toStdString();
    }
    // The scale changes between 29.9 and 30.
    EXPECT_EQ(pathWellButtonScale(30), 0.95);
    EXPECT_EQ(pathWellButtonScale(29.9), 0.85);
    EXPECT_EQ(pathWellButtonScale(26), 0.85);
    EXPECT_EQ(segLabelColor(true, true, Palette::Appearance::dark), Palette::accent());
}
