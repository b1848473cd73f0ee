#pragma once

#include "Views/Models/IntegrityChipStyle.h"
#include "Views/Symbols.h"

#include <QFont>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <optional>

class QPainter;

// Paints integrity chips into a row: no widget per chip, so a list of
// thousands of rows stays one delegate. A chip is held at its ideal size.
namespace IntegrityChip {

// The label font (10 px, medium) derived from the row's font.
QFont labelFont(const QFont& base);
QSizeF sizeHint(const IntegrityChipStyle& style, const QFont& base);
// Paints the chip with its top-left corner at `topLeft`; returns its size.
// Another symbol than the warning triangle may be given.
QSizeF paint(QPainter& painter, QPointF topLeft, const IntegrityChipStyle& style, const QFont& base,
             std::optional<Symbols::Symbol> symbol = std::nullopt);

// A row of chips, 6 apart in the order given, each at its ideal size; the
// rectangles let a delegate show the chip's help text under the pointer.
QList<QRectF> layoutRow(const QList<IntegrityChipStyle>& styles, QPointF topLeft,
                        const QFont& base);
QList<QRectF> paintRow(QPainter& painter, const QList<IntegrityChipStyle>& styles, QPointF topLeft,
                       const QFont& base);

} // namespace IntegrityChip
