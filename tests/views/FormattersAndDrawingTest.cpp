#include "Views/ControlDrawing.h"
#include "Views/DisplayFormatters.h"

#include <QLocale>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace ControlDrawing;

TEST(DisplayFormatters, Durations) {
    const double inf = std::numeric_limits<double>::infinity();
    const QList<std::pair<double, QString>> cases = {
        {0, "0:00"},         {59.4, "0:59"},      {59.5, "1:00"},         {61, "1:01"},
        {600, "10:00"},      {3599.4, "59:59"},   {3599.5, "1:00:00"},    {3661, "1:01:01"},
        {86400, "24:00:00"}, {90000, "25:00:00"}, {0.49, "0:00"},         {0.5, "0:01"},
        {-0.4, "0:00"},      {-61, "0:00"},       {std::nan(""), "0:00"}, {inf, "0:00"},
        {-inf, "0:00"},
    };
    for (const auto& [seconds, text] : cases) {
        EXPECT_EQ(formatDuration(seconds), text) << seconds;
    }
}

TEST(DisplayFormatters, SizesCodecsAndRates) {
    const QList<std::pair<qint64, QString>> sizes = {
        {0, "0 MB"},
        {524'287, "0 MB"},
        {524'288, "1 MB"},
        {1'073'741'823, "1024 MB"},
        {1'073'741'824, "1.00 GB"},
        {1'610'612'736, "1.50 GB"},
        {5'000'000'000, "4.66 GB"},
        {-5'000'000, "-5 MB"},
    };
    for (const auto& [bytes, text] : sizes) {
        EXPECT_EQ(formatBytes(bytes), text) << bytes;
    }
    const QList<std::pair<QString, QString>> codecs = {
        {"HEVC", "HEVC"},  {"Hevc", "HEVC"},     {"h265", "HEVC"},   {"AVC1", "H.264"},
        {"h264", "H.264"}, {"prores", "PRORES"}, {"h264 ", "H264 "}, {"", ""},
    };
    for (const auto& [codec, label] : codecs) {
        EXPECT_EQ(codecLabel(codec), label) << codec.toStdString();
    }
    const QList<std::pair<std::optional<double>, QString>> rates = {
        {std::nullopt, ""},     {25, "25 fps"},
        {29.97, "29.97 fps"},   {23.976, "23.98 fps"},
        {29.999, "30 fps"},     {59.94, "59.94 fps"},
        {119.88, "119.88 fps"}, {std::numeric_limits<double>::infinity(), ""},
    };
    for (const auto& [rate, label] : rates) {
        EXPECT_EQ(fpsLabel(rate), label) << rate.value_or(-1);
    }
}

TEST(DisplayFormatters, DatesFollowTheLocaleAndLocalTime) {
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    const QDateTime local(QDate(2024, 3, 3), QTime(9, 5, 7), Qt::LocalTime);
    EXPECT_EQ(recordingDateText(local.toUTC()), "Mar 3, 2024");
    EXPECT_EQ(recordingTimeText(local.toUTC()), "09:05:07");
    QLocale::setDefault(saved);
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
    const QList<Badge> badges = {
        {true, 3, false, "SPLIT \u00b7 3", true}, {true, 3, true, "SPLIT \u00b7 3", true},
        {true, 0, false, "SPLIT \u00b7 0", true}, {false, 5, false, "SINGLE", false},
        {false, 1, true, "SINGLE", true},
    };
    for (const Badge& b : badges) {
        EXPECT_EQ(badgeText(b.split, b.count), b.text);
        EXPECT_EQ(isBadgeTinted(b.split, b.flagged), b.tinted) << b.text.toStdString();
    }
    EXPECT_EQ(pathWellButtonScale(30), 0.95);
    EXPECT_EQ(pathWellButtonScale(29.9), 0.85);
    EXPECT_EQ(pathWellButtonScale(26), 0.85);
    EXPECT_EQ(segLabelColor(true, true, Palette::Appearance::dark), Palette::accent());
}
