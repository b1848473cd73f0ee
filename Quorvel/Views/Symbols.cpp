#include "Views/Symbols.h"

#include <QPainterPath>
#include <QPainterPathStroker>
#include <QTransform>

#include <algorithm>
#include <tuple>

namespace Symbols {

void draw(QPainter& painter, Symbol symbol, const QRectF& rect, const QColor& color,
          double weight) {
    const double side = std::min(rect.width(), rect.height());
    const QRectF box(rect.center().x() - side / 2, rect.center().y() - side / 2, side, side);
    const double unit = side / 16.0; // symbols are drawn on a 16 x 16 grid
    auto at = [&](double x, double y) {
        return QPointF(box.left() + x * unit, box.top() + y * unit);
    };
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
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
        for (double x : {6.0, 8.0, 10.0}) {
            path.moveTo(at(x, 3.5));
            path.lineTo(at(x, 6));
        }
        painter.drawPath(path);
        break;
    case Symbol::viewfinder:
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
            turn.translate(at(8, 8).x(), at(8, 8).y());
            turn.rotate(tooth * 45.0);
            path.moveTo(turn.map(QPointF(0, -4.5 * unit)));
            path.lineTo(turn.map(QPointF(0, -6.5 * unit)));
        }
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
        path.addRoundedRect(QRectF(at(1.5, 5), at(14.5, 11.5)), 1.5 * unit, 1.5 * unit);
        path.moveTo(at(11, 8.25));
        path.lineTo(at(12, 8.25));
        painter.drawPath(path);
        break;
    case Symbol::eyeWarning:
        path.moveTo(at(1, 8));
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
        painter.drawRoundedRect(QRectF(at(1.5, 7), at(11, 13.5)), unit, unit);
        painter.drawLine(at(3.5, 11), at(5, 11));
        painter.drawLine(at(13.5, 2), at(13.5, 9));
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
    case Symbol::chevronUp:
        path.moveTo(at(3.5, 10));
        path.lineTo(at(8, 5.5));
        path.lineTo(at(12.5, 10));
        painter.drawPath(path);
        break;
    case Symbol::xmark:
        path.moveTo(at(4, 4));
        path.lineTo(at(12, 12));
        path.moveTo(at(12, 4));
        path.lineTo(at(4, 12));
        painter.drawPath(path);
        break;
    }
    painter.restore();
}

} // namespace Symbols
