/*
 * Tests how integrity chips are painted and sized by painting them onto images filled with an
 * appearance's background and checking single pixels and returned rectangles. paintChip draws one
 * chip at (4, 4) and reports its size, containsColour looks for an exact colour, and the tests
 * compare the painted sizes with IntegrityChip::sizeHint.
 */
#include "Views/IntegrityChip.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPainter>

namespace {

using Kind = RecordingIntegrity::Flag::Kind;
using Palette::Appearance;

// The painted size comes back through the out pointer because the image is the return value.
QImage paintChip(const IntegrityChipStyle& style, Appearance appearance, QSizeF* size) {
    QImage image(200, 30, QImage::Format_ARGB32_Premultiplied);
    image.fill(Palette::background(appearance));
    QPainter painter(&image);
    *size = IntegrityChip::paint(painter, QPointF(4, 4), style, QApplication::font());
    return image;
}

// Exact equality means anti-aliased edge pixels that only approach the colour do not count.
bool containsColour(const QImage& image, const QColor& colour) {
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixelColor(x, y) == colour) {
                return true;
            }
        }
    }
    return false;
}

TEST(IntegrityChip, PaintsAWarningWithItsTriangleAndSlowMotionWithout) {
    for (const Appearance appearance : {Appearance::light, Appearance::dark}) {
        const IntegrityChipStyle warning =
            IntegrityChipStyle::of({Kind::of(Kind::Type::chapterGap)}, appearance);
        const IntegrityChipStyle slow =
            IntegrityChipStyle::of({Kind::of(Kind::Type::slowMotionDualTimebase)}, appearance);
        QSizeF warningSize;
        QSizeF slowSize;
        const QImage warningImage = paintChip(warning, appearance, &warningSize);
        const QImage slowImage = paintChip(slow, appearance, &slowSize);

        // The triangle's solid body is the one place painted in full amber.
        const QColor amber = Palette::amber(appearance);
        // A pixel 3 below the chip's vertical centre at x 12 falls in the triangle's solid body.
        EXPECT_EQ(warningImage.pixelColor(12, int(4 + warningSize.height() / 2 + 3)), amber);
        EXPECT_FALSE(containsColour(slowImage, amber));
        // The capsule's own size: insets around the label, never stretched.
        EXPECT_EQ(warningSize, IntegrityChip::sizeHint(warning, QApplication::font()));
        EXPECT_GE(warningSize.height(), 13);
        EXPECT_LE(warningSize.height(), 20);
        // Outside the capsule the row's background is untouched.
        EXPECT_EQ(warningImage.pixelColor(int(4 + warningSize.width() + 2), 10),
                  Palette::background(appearance));
        // (5, 5) is one pixel inside the chip's top-left corner, which rounding leaves unpainted.
        EXPECT_EQ(warningImage.pixelColor(5, 5), Palette::background(appearance))
            << "rounded corner";
    }
}

TEST(IntegrityChip, ARowKeepsTheFindingsInOrderEachAtItsOwnWidth) {
    const QList<IntegrityChipStyle> styles{
        IntegrityChipStyle::of({Kind::srtFilenameMismatch(3700)}, Appearance::light),
        IntegrityChipStyle::of({Kind::of(Kind::Type::slowMotionDualTimebase)}, Appearance::light),
        IntegrityChipStyle::of({Kind::of(Kind::Type::chapterGap)}, Appearance::light)};
    const QFont font = QApplication::font();
    QImage image(600, 30, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    // Chips are laid left to right from the given origin, and one rectangle is returned for each
    // style.
    const QList<QRectF> rects = IntegrityChip::paintRow(painter, styles, QPointF(2, 3), font);
    painter.end();
    ASSERT_EQ(rects.size(), 3);
    EXPECT_EQ(rects[0].topLeft(), QPointF(2, 3));
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(rects[i].size(), IntegrityChip::sizeHint(styles[i], font));
    }
    // Consecutive chips are exactly 6 pixels apart.
    EXPECT_EQ(rects[1].left(), rects[0].right() + 6);
    EXPECT_EQ(rects[2].left(), rects[1].right() + 6);
    // The long label makes the first chip the widest; nothing is squeezed.
    EXPECT_GT(rects[0].width(), rects[2].width());
    // Three pixels past the first chip lies in the gap, which must keep the white fill.
    EXPECT_EQ(image.pixelColor(int(rects[0].right() + 3), 10), QColor(Qt::white));
}

} // namespace
