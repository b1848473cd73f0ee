/*
 * Checks two watch-folder widgets by rendering and clicking them: the status pill's label, width
 * and painted colours, and the review button's replaceable title and action. Painted pixels are
 * compared against a blend computed in the test, within a small per-channel tolerance.
 */
#include "Views/WatchFolderWidgets.h"

#include "Views/Models/Palette.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QTest>

namespace {

using Status = WatchFolderCoordinator::Status;

// Blends the tint over the base channel by channel, ignoring alpha: at opacity 0.12 each channel
// is 12% tint plus 88% base, the colour a 12%-tinted fill shows over an opaque background.
QColor over(const QColor& base, QColor tint, double opacity) {
    const double a = opacity;
    return QColor::fromRgbF(float(tint.redF() * a + base.redF() * (1 - a)),
                            float(tint.greenF() * a + base.greenF() * (1 - a)),
                            float(tint.blueF() * a + base.blueF() * (1 - a)));
}

// Allows up to 2 of 255 per channel, absorbing rounding in both the expected blend and the
// rendered pixels.
bool near(const QColor& a, const QColor& b) {
    return std::abs(a.red() - b.red()) <= 2 && std::abs(a.green() - b.green()) <= 2 &&
           std::abs(a.blue() - b.blue()) <= 2;
}

TEST(WatchStatusPillWidget, PaintsItsTintAt12PercentInsideAndGrowsWithItsLabel) {
    WatchStatusPillWidget pill;
    pill.setState(Status::watching(0), true);
    const int watchingWidth = pill.sizeHint().width();
    pill.setState(Status::historyUnavailable(), true);
    EXPECT_EQ(pill.label(), "HISTORY UNAVAILABLE");
    EXPECT_GT(pill.sizeHint().width(), watchingWidth);

    pill.resize(pill.sizeHint());
    const QColor background = Palette::color(Palette::Role::background, pill.palette());
    QImage image(pill.size(), QImage::Format_ARGB32_Premultiplied);
    // The image starts as the opaque background so the translucent fill is blended against it, as
    // over(background, ...) assumes.
    image.fill(background);
    pill.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);

    const QColor amber = Palette::color(Palette::Role::amber, pill.palette());
    // Just inside the right end, past the text: only the fill lies there.
    const QColor fill = image.pixelColor(image.width() - 5, image.height() / 2);
    EXPECT_TRUE(near(fill, over(background, amber, 0.12))) << fill.name().toStdString();
    // The dot is the tint itself.
    const QColor dot = image.pixelColor(8 + 3, image.height() / 2);
    // The pill's colour for this state is read from the widget's own palette, so the check follows
    // whatever amber the palette defines.
    EXPECT_TRUE(near(dot, amber)) << dot.name().toStdString();
    // Corners lie outside the capsule.
    EXPECT_EQ(image.pixelColor(0, 0), background);
}

TEST(WatchReviewButton, AClickRunsTheNewestActionAndTheTitleChangesInPlace) {
    QString acted;
    WatchReviewButton button("Process once", [&] { acted = "first"; });
    // Replaces both the title and the closure; the click below must run only the newest one.
    button.setTitleAndAction("Already processed", [&] { acted = "second"; });
    EXPECT_EQ(button.text(), "Already processed");
    button.resize(button.sizeHint());
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_EQ(acted, "second");
}

} // namespace
