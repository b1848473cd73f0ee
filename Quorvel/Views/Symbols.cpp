/*
 * Draws each Symbol as vector paths on a 16 by 16 grid, scaled into the largest square that fits
 * the given rectangle and painted in one colour. draw maps grid coordinates to pixels through a
 * local lambda and sets an antialiased, round-capped pen whose width follows the scale and the
 * weight. It then builds the chosen symbol's path and either strokes it or fills it. Filled
 * symbols that carry a mark subtract a stroked outline of that mark from the shape, so the mark
 * becomes a hole rather than paint. The helpers above draw give points on a circle, clockwise
 * directions and arrowheads for the circular arrows, and the painter state is saved on entry and
 * restored at the end.
 */
#include "Views/Symbols.h"

#include <QPainterPath>
#include <QPainterPathStroker>
#include <QTransform>

#include <QtMath>

#include <algorithm>
#include <cmath>
#include <tuple>

namespace Symbols {

namespace {

// A small filled arrowhead with its tip at `tip`, pointing along `direction`.
void fillArrowHead(QPainter& painter, QPointF tip, QPointF direction, double length,
                   const QColor& color) {
    // The direction is normalised first; a zero vector has no direction, so nothing is drawn
    // rather than dividing by zero.
    const double norm = std::hypot(direction.x(), direction.y());
    if (norm <= 0) {
        return;
    }
    const QPointF along(direction.x() / norm, direction.y() / norm);
    // across is along turned a quarter turn, and each base corner sits 0.75 of the length off the
    // axis, so the head is 1.5 times as wide as it is long; a length of 3.2 units gives a 4.8-unit
    // base.
    const QPointF across(-along.y(), along.x());
    const QPointF base = tip - along * length;
    QPainterPath head;
    head.moveTo(tip);
    head.lineTo(base + across * (length * 0.75));
    head.lineTo(base - across * (length * 0.75));
    head.closeSubpath();
    painter.fillPath(head, color);
}

// A point on the circle about `centre`; angles in degrees, counter-clockwise
// from three o'clock as Qt counts them.
QPointF onCircle(QPointF centre, double radius, double degrees) {
    const double radians = qDegreesToRadians(degrees);
    // y is subtracted because Qt's y axis points down while the angles run counter-clockwise; at
    // 90 degrees the point lies one radius straight above the centre.
    return {centre.x() + radius * std::cos(radians), centre.y() - radius * std::sin(radians)};
}

// The direction of travel at that point when going clockwise.
QPointF clockwiseAt(double degrees) {
    const double radians = qDegreesToRadians(degrees);
    // On screen the position is (cos, -sin) of the angle, and going clockwise lowers the angle,
    // which gives (sin, cos); at 90 degrees (the top) that is (1, 0), moving right, and at 0
    // degrees it is (0, 1), moving down.
    return {std::sin(radians), std::cos(radians)};
}

// A scalloped seal of twelve bumps filling most of the box.
QPainterPath sealShape(QPointF centre, double unit) {
    QPainterPath seal;
    constexpr int points = 24;
    for (int i = 0; i < points; ++i) {
        // Even points sit at 7.2 units and odd points at 6.1, so the 24 points give 12 outer and
        // 12 inner corners joined by straight lines; starting at 90 degrees puts an outer corner
        // at the top, and 7.2 stays inside the box's 8-unit half side.
        const double radius = (i % 2 == 0 ? 7.2 : 6.1) * unit;
        const QPointF p = onCircle(centre, radius, 90.0 + i * 360.0 / points);
        if (i == 0) {
            seal.moveTo(p);
        } else {
            seal.lineTo(p);
        }
    }
    seal.closeSubpath();
    return seal;
}

// Fills `shape` with the strokes of `mark` cut out of it, so that whatever
// lies behind shows through the mark.
void fillWithMarkCutOut(QPainter& painter, const QPainterPath& shape, const QPainterPath& mark,
                        double width, const QColor& color) {
    // The stroker turns the mark's open lines into a closed outline of the given width; the round
    // caps and joins give the cut-out rounded ends, and subtracted removes that outline from the
    // shape before filling.
    QPainterPathStroker stroker;
    stroker.setWidth(width);
    stroker.setCapStyle(Qt::RoundCap);
    stroker.setJoinStyle(Qt::RoundJoin);
    painter.fillPath(shape.subtracted(stroker.createStroke(mark)), color);
}

} // namespace

void draw(QPainter& painter, Symbol symbol, const QRectF& rect, const QColor& color,
          double weight) {
    // The smaller extent sets the square, centred in rect: a 40 by 24 rect gives side 24, a box
    // inset 8 pixels from the left and a unit of 1.5 pixels.
    const double side = std::min(rect.width(), rect.height());
    const QRectF box(rect.center().x() - side / 2, rect.center().y() - side / 2, side, side);
    const double unit = side / 16.0; // symbols are drawn on a 16 x 16 grid
    auto at = [&](double x, double y) {
        return QPointF(box.left() + x * unit, box.top() + y * unit);
    };
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // The stroke is 1.4 grid units times the weight but never thinner than one pixel; with a unit
    // of 1.5 and weight 1 it is 2.1 pixels wide.
    QPen pen(color, std::max(1.0, 1.4 * unit * weight), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    QPainterPath path;
    switch (symbol) {
    case Symbol::sdcard:
        path.moveTo(at(4, 1.5));
        path.lineTo(at(10.5, 1.5));
        path.lineTo(at(12.5, 3.5));
        path.lineTo(at(12.5, 14.5));
        path.lineTo(at(3.5, 14.5));
        path.lineTo(at(3.5, 2));
        path.closeSubpath();
        // Three short vertical strokes near the top of the card body, at x 6, 8 and 10.
        for (double x : {6.0, 8.0, 10.0}) {
            path.moveTo(at(x, 3.5));
            path.lineTo(at(x, 6));
        }
        painter.drawPath(path);
        break;
    case Symbol::viewfinder:
        // Each tuple is a corner and the signs that point from it into the box; each corner
        // bracket runs 3.5 units along both of its edges.
        for (auto [x, y, dx, dy] : {std::tuple{2.0, 2.0, 1.0, 1.0},
                                    {14.0, 2.0, -1.0, 1.0},
                                    {2.0, 14.0, 1.0, -1.0},
                                    {14.0, 14.0, -1.0, -1.0}}) {
            path.moveTo(at(x, y + 3.5 * dy));
            path.lineTo(at(x, y));
            path.lineTo(at(x + 3.5 * dx, y));
        }
        path.addEllipse(QRectF(at(5.5, 5.5), at(10.5, 10.5)));
        painter.drawPath(path);
        break;
    case Symbol::questionmarkCircle:
        painter.drawEllipse(QRectF(at(1.5, 1.5), at(14.5, 14.5)));
        path.moveTo(at(6, 6.2));
        path.cubicTo(at(6, 3.8), at(10, 3.8), at(10, 6.2));
        path.cubicTo(at(10, 7.8), at(8, 7.8), at(8, 9.6));
        painter.drawPath(path);
        // The dot below the hook is filled, not stroked, with a radius of one unit times the
        // weight, so it thickens along with the pen.
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        painter.drawEllipse(at(8, 11.9), unit * weight, unit * weight);
        break;
    case Symbol::magnifyingglass:
        painter.drawEllipse(QRectF(at(2, 2), at(11, 11)));
        painter.drawLine(at(10, 10), at(14, 14));
        break;
    case Symbol::xmarkCircleFill: {
        // A disc with the cross cut out of it, so whatever lies behind shows through.
        QPainterPath disc;
        // The disc spans the grid from 1 to 15 and the cross strokes are 1.6 units wide; unlike
        // fillWithMarkCutOut, no round join is set here.
        disc.addEllipse(QRectF(at(1, 1), at(15, 15)));
        QPainterPath cross;
        cross.moveTo(at(5.5, 5.5));
        cross.lineTo(at(10.5, 10.5));
        cross.moveTo(at(10.5, 5.5));
        cross.lineTo(at(5.5, 10.5));
        QPainterPathStroker stroker;
        stroker.setWidth(1.6 * unit);
        stroker.setCapStyle(Qt::RoundCap);
        painter.fillPath(disc.subtracted(stroker.createStroke(cross)), color);
        break;
    }
    case Symbol::arrowClockwise: {
        const QPointF centre = at(8, 8);
        const double radius = 5.5 * unit;
        // Moving to 20 degrees and sweeping -270 runs the arc clockwise, so it ends at -250
        // degrees, the same place as 110 degrees, where the arrowhead goes.
        path.arcMoveTo(QRectF(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius),
                       20);
        path.arcTo(QRectF(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius), 20,
                   -270);
        painter.drawPath(path);
        // The tip is pushed 2.2 units past the arc's end along the clockwise direction, and the
        // head is 3.2 units long, so it continues the stroke rather than sitting on top of it.
        fillArrowHead(painter, onCircle(centre, radius, 110) + clockwiseAt(110) * (2.2 * unit),
                      clockwiseAt(110), 3.2 * unit, color);
        break;
    }
    case Symbol::xmark:
        path.moveTo(at(4, 4));
        path.lineTo(at(12, 12));
        path.moveTo(at(12, 4));
        path.lineTo(at(4, 12));
        painter.drawPath(path);
        break;
    case Symbol::circlePath: {
        const QPointF centre = at(8, 8);
        const double radius = 5.5 * unit;
        const QRectF circle(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius);
        // Two 125-degree arcs start at 165 and -15 degrees and end at 40 and -140, leaving
        // 55-degree gaps between them; each end gets a head 2 units ahead and 3 units long.
        for (double start : {165.0, -15.0}) {
            path.arcMoveTo(circle, start);
            path.arcTo(circle, start, -125);
            const double end = start - 125;
            fillArrowHead(painter, onCircle(centre, radius, end) + clockwiseAt(end) * (2 * unit),
                          clockwiseAt(end), 3 * unit, color);
        }
        // The heads are filled as each arc is added, and both arcs are stroked in one call once
        // the loop is done.
        painter.drawPath(path);
        break;
    }
    case Symbol::checkmarkSealFill:
        path.moveTo(at(5, 8.2));
        path.lineTo(at(7.2, 10.4));
        path.lineTo(at(11, 5.8));
        fillWithMarkCutOut(painter, sealShape(at(8, 8), unit), path, 1.7 * unit, color);
        break;
    case Symbol::exclamationSealFill:
        path.moveTo(at(8, 4.6));
        path.lineTo(at(8, 8.8));
        path.moveTo(at(8, 11.2));
        // A 0.1-unit segment stroked with round caps becomes a round dot about as wide as the
        // 1.8-unit stroker.
        path.lineTo(at(8, 11.3));
        fillWithMarkCutOut(painter, sealShape(at(8, 8), unit), path, 1.8 * unit, color);
        break;
    case Symbol::xmarkSealFill:
        path.moveTo(at(5.8, 5.8));
        path.lineTo(at(10.2, 10.2));
        path.moveTo(at(10.2, 5.8));
        path.lineTo(at(5.8, 10.2));
        fillWithMarkCutOut(painter, sealShape(at(8, 8), unit), path, 1.7 * unit, color);
        break;
    case Symbol::xmarkOctagonFill: {
        QPainterPath octagon;
        for (int i = 0; i < 8; ++i) {
            // Corners at 22.5 plus multiples of 45 degrees keep the octagon's edges flat at the
            // top, bottom and sides.
            const QPointF p = onCircle(at(8, 8), 7.2 * unit, 22.5 + i * 45.0);
            if (i == 0) {
                octagon.moveTo(p);
            } else {
                octagon.lineTo(p);
            }
        }
        octagon.closeSubpath();
        path.moveTo(at(5.6, 5.6));
        path.lineTo(at(10.4, 10.4));
        path.moveTo(at(10.4, 5.6));
        path.lineTo(at(5.6, 10.4));
        fillWithMarkCutOut(painter, octagon, path, 1.7 * unit, color);
        break;
    }
    case Symbol::pencilCircle:
    // Both variants share one pencil outline: the filled one cuts the pencil out of a solid disc,
    // and the outlined one strokes a ring and fills the pencil inside it.
    case Symbol::pencilCircleFill: {
        // The pencil lies from the top right down to its point at the bottom left.
        QPainterPath pencil;
        pencil.moveTo(at(10.2, 3.8));
        pencil.lineTo(at(12.2, 5.8));
        pencil.lineTo(at(6.8, 11.2));
        pencil.lineTo(at(4, 12));
        pencil.lineTo(at(4.8, 9.2));
        pencil.closeSubpath();
        if (symbol == Symbol::pencilCircleFill) {
            QPainterPath disc;
            disc.addEllipse(QRectF(at(1, 1), at(15, 15)));
            // The pencil outline itself is subtracted, with no stroking, so the hole has exactly
            // the pencil's shape.
            painter.fillPath(disc.subtracted(pencil), color);
        } else {
            painter.drawEllipse(QRectF(at(1.5, 1.5), at(14.5, 14.5)));
            painter.fillPath(pencil, color);
        }
        break;
    }
    case Symbol::checkmarkShield:
        // The shield outline and the checkmark are gathered into one path and stroked together
        // with the same pen.
        path.moveTo(at(8, 1.5));
        path.lineTo(at(13.5, 3.5));
        path.cubicTo(at(13.5, 9.5), at(11.5, 12.8), at(8, 14.5));
        path.cubicTo(at(4.5, 12.8), at(2.5, 9.5), at(2.5, 3.5));
        path.closeSubpath();
        path.moveTo(at(5.5, 8));
        path.lineTo(at(7.3, 9.8));
        path.lineTo(at(10.6, 6));
        painter.drawPath(path);
        break;
    case Symbol::checkmark:
        path.moveTo(at(3, 8.5));
        path.lineTo(at(6.5, 12));
        path.lineTo(at(13, 4.5));
        painter.drawPath(path);
        break;
    case Symbol::folder:
        path.moveTo(at(1.5, 4));
        path.lineTo(at(6, 4));
        path.lineTo(at(7.5, 5.5));
        path.lineTo(at(14.5, 5.5));
        path.lineTo(at(14.5, 13));
        path.lineTo(at(1.5, 13));
        path.closeSubpath();
        painter.drawPath(path);
        break;
    case Symbol::plus:
        path.moveTo(at(8, 3));
        path.lineTo(at(8, 13));
        path.moveTo(at(3, 8));
        path.lineTo(at(13, 8));
        painter.drawPath(path);
        break;
    case Symbol::gearshape:
        // Eight teeth round a ring.
        for (int tooth = 0; tooth < 8; ++tooth) {
            QTransform turn;
            // Each transform moves the origin to the centre and turns by 45 degrees per tooth, so
            // a tooth is a radial stroke from 4.5 to 6.5 units.
            turn.translate(at(8, 8).x(), at(8, 8).y());
            turn.rotate(tooth * 45.0);
            path.moveTo(turn.map(QPointF(0, -4.5 * unit)));
            path.lineTo(turn.map(QPointF(0, -6.5 * unit)));
        }
        // The outer ring lies at 4.5 units, where the teeth begin, and the hub has a radius of 1.8
        // units.
        path.addEllipse(at(8, 8), 4.5 * unit, 4.5 * unit);
        path.addEllipse(at(8, 8), 1.8 * unit, 1.8 * unit);
        painter.drawPath(path);
        break;
    case Symbol::trash:
        path.moveTo(at(2.5, 4));
        path.lineTo(at(13.5, 4));
        path.moveTo(at(6, 4));
        path.lineTo(at(6.5, 2));
        path.lineTo(at(9.5, 2));
        path.lineTo(at(10, 4));
        path.moveTo(at(4, 4));
        path.lineTo(at(5, 14));
        path.lineTo(at(11, 14));
        path.lineTo(at(12, 4));
        path.moveTo(at(6.8, 6.5));
        path.lineTo(at(7, 11.5));
        path.moveTo(at(9.2, 6.5));
        path.lineTo(at(9, 11.5));
        painter.drawPath(path);
        break;
    case Symbol::externaldrive:
        // A rounded body 6.5 units tall, with a one-unit stroke near its right end.
        path.addRoundedRect(QRectF(at(1.5, 5), at(14.5, 11.5)), 1.5 * unit, 1.5 * unit);
        path.moveTo(at(11, 8.25));
        path.lineTo(at(12, 8.25));
        painter.drawPath(path);
        break;
    case Symbol::eyeWarning:
        path.moveTo(at(1, 8));
        // Two quadratic curves meet at x 1 and x 15; their control points at y 1 and y 15 bow them
        // upward and downward into an almond, with the pupil added at its centre.
        path.quadTo(at(8, 1), at(15, 8));
        path.quadTo(at(8, 15), at(1, 8));
        path.addEllipse(at(8, 8), 2.3 * unit, 2.3 * unit);
        painter.drawPath(path);
        break;
    case Symbol::exclamationTriangleFill: {
        // A filled triangle with the mark cut out of it.
        QPainterPath triangle;
        triangle.moveTo(at(8, 1.5));
        triangle.lineTo(at(15, 14));
        triangle.lineTo(at(1, 14));
        triangle.closeSubpath();
        QPainterPath mark;
        mark.moveTo(at(8, 5.5));
        mark.lineTo(at(8, 9.5));
        mark.moveTo(at(8, 11.8));
        mark.lineTo(at(8, 11.9));
        QPainterPathStroker stroker;
        stroker.setWidth(1.6 * unit);
        stroker.setCapStyle(Qt::RoundCap);
        painter.fillPath(triangle.subtracted(stroker.createStroke(mark)), color);
        break;
    }
    case Symbol::externalDriveExclamation:
        // These strokes go straight through the painter and not through path: a rounded drive at
        // the lower left, and a stem and dot to its right.
        painter.drawRoundedRect(QRectF(at(1.5, 7), at(11, 13.5)), unit, unit);
        painter.drawLine(at(3.5, 11), at(5, 11));
        painter.drawLine(at(13.5, 2), at(13.5, 9));
        // A 0.1-unit line with round caps shows as a dot under the stem.
        painter.drawLine(at(13.5, 12.5), at(13.5, 12.6));
        break;
    case Symbol::chevronDown:
        path.moveTo(at(3.5, 6));
        path.lineTo(at(8, 10.5));
        path.lineTo(at(12.5, 6));
        painter.drawPath(path);
        break;
    case Symbol::chevronRight:
        path.moveTo(at(6, 3.5));
        path.lineTo(at(10.5, 8));
        path.lineTo(at(6, 12.5));
        painter.drawPath(path);
        break;
    }
    // Restoring undoes the pen, brush and render hint set above, so the caller's painter state is
    // left as it came in.
    painter.restore();
}

} // namespace Symbols
