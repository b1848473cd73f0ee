/*
 * Paints capsule-shaped integrity chips straight onto a QPainter and lays rows of them out,
 * keeping no state between calls. sizeHint measures the label, the optional symbol and the insets.
 * paint calls sizeHint again, so a painted chip always has the size that was measured. layoutRow
 * places chips left to right at their measured sizes, and paintRow paints at exactly those
 * rectangles, so the rectangles it returns match what is on screen.
 */
#include "Views/IntegrityChip.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace IntegrityChip {
namespace {

// Space between the capsule's left or right edge and its content. It is added to both sides in
// sizeHint.
constexpr qreal horizontalInset = 6;
constexpr qreal verticalInset = 2;
constexpr qreal symbolGap = 3;
// Side of the square the symbol is drawn in. It also sets the smallest chip height when the label
// font is shorter.
constexpr qreal symbolSize = 9;
constexpr qreal rowSpacing = 6;

// A filled warning triangle with its exclamation mark knocked out, drawn in
// `colour` within a square of `size` whose top-left is `origin`.
void paintWarningTriangle(QPainter& painter, QPointF origin, qreal size, const QColor& colour) {
    // The apex is at the top middle of the square and the base runs along its bottom edge.
    QPainterPath triangle;
    triangle.moveTo(origin.x() + size / 2, origin.y());
    triangle.lineTo(origin.x() + size, origin.y() + size);
    triangle.lineTo(origin.x(), origin.y() + size);
    triangle.closeSubpath();
    QPainterPath mark;
    // With a size of 9 the stroke is about 1.29 px. The bar spans 35% to 70% of the height and the
    // dot starts at 78%.
    const qreal stroke = size / 7;
    const qreal centre = origin.x() + size / 2;
    mark.addRect(QRectF(centre - stroke / 2, origin.y() + size * 0.35, stroke, size * 0.35));
    mark.addRect(QRectF(centre - stroke / 2, origin.y() + size * 0.78, stroke, stroke));
    // Subtracting the mark cuts a hole through which the chip's fill shows, instead of painting
    // the mark in a second colour.
    painter.fillPath(triangle.subtracted(mark), colour);
}

} // namespace

QFont labelFont(const QFont& base) {
    QFont font = base;
    // A fixed pixel size makes the chip's size independent of the row font's point size; the
    // family and other attributes still come from `base`.
    font.setPixelSize(10);
    font.setWeight(QFont::Medium);
    return font;
}

QSizeF sizeHint(const IntegrityChipStyle& style, const QFont& base) {
    const QFontMetricsF metrics(labelFont(base));
    qreal width = metrics.horizontalAdvance(style.label);
    if (style.showsSymbol) {
        width += symbolSize + symbolGap;
    }
    const qreal height = std::max(metrics.height(), symbolSize);
    // Both sides are rounded up to whole pixels: a 40.3 px label with a symbol gives 40.3 + 12 +
    // 12 = 64.3, so the width is 65.
    return {std::ceil(width + 2 * horizontalInset), std::ceil(height + 2 * verticalInset)};
}

QSizeF paint(QPainter& painter, QPointF topLeft, const IntegrityChipStyle& style, const QFont& base,
             std::optional<Symbols::Symbol> symbol) {
    const QSizeF size = sizeHint(style, base);
    const QRectF bounds(topLeft, size);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // A radius of half the height gives fully round ends.
    const qreal radius = size.height() / 2;
    painter.setPen(Qt::NoPen);
    painter.setBrush(style.fill);
    painter.drawRoundedRect(bounds, radius, radius);
    // The border lies inside the capsule's edge.
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(style.border, 1));
    // The half-pixel inset keeps the 1 px antialiased pen, which is centred on the path, entirely
    // inside the bounds.
    const QRectF inner = bounds.adjusted(0.5, 0.5, -0.5, -0.5);
    painter.drawRoundedRect(inner, radius - 0.5, radius - 0.5);

    qreal x = bounds.left() + horizontalInset;
    if (style.showsSymbol) {
        // The symbol is centred vertically in the chip.
        const QPointF origin(x, bounds.center().y() - symbolSize / 2);
        if (symbol) {
            Symbols::draw(painter, *symbol, QRectF(origin, QSizeF(symbolSize, symbolSize)),
                          style.foreground);
        } else {
            paintWarningTriangle(painter, origin, symbolSize, style.foreground);
        }
        x += symbolSize + symbolGap;
    }
    painter.setFont(labelFont(base));
    painter.setPen(style.foreground);
    // The text rectangle runs from after the symbol to the chip's right edge and is vertically
    // centred on one line.
    painter.drawText(QRectF(x, bounds.top(), bounds.right() - x, bounds.height()),
                     Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, style.label);
    painter.restore();
    return size;
}

QList<QRectF> layoutRow(const QList<IntegrityChipStyle>& styles, QPointF topLeft,
                        const QFont& base) {
    QList<QRectF> rects;
    qreal x = topLeft.x();
    for (const IntegrityChipStyle& style : styles) {
        const QSizeF size = sizeHint(style, base);
        rects.append(QRectF(QPointF(x, topLeft.y()), size));
        // Each chip starts after the previous width plus the spacing: widths 65 and 48 starting at
        // x = 10 give chips at x = 10 and x = 81.
        x += size.width() + rowSpacing;
    }
    return rects;
}

QList<QRectF> paintRow(QPainter& painter, const QList<IntegrityChipStyle>& styles, QPointF topLeft,
                       const QFont& base) {
    const QList<QRectF> rects = layoutRow(styles, topLeft, base);
    for (qsizetype i = 0; i < styles.size(); ++i) {
        // No symbol is passed here, so every chip in a row that shows a symbol gets the warning
        // triangle.
        paint(painter, rects.at(i).topLeft(), styles.at(i), base);
    }
    return rects;
}

} // namespace IntegrityChip
