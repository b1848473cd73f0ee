#pragma once

#include <QColor>
#include <QPainter>
#include <QRectF>

// The few symbols the window shows, drawn as paths so that they scale and
// take any colour.
namespace Symbols {

enum class Symbol {
    sdcard,
    viewfinder,
    questionmarkCircle,
    magnifyingglass,
    xmarkCircleFill,
    // Queue rows and their panel.
    arrowClockwise,
    xmark,
    circlePath, // two arrows chasing each other round a circle
    checkmarkSealFill,
    exclamationSealFill,
    xmarkSealFill,
    xmarkOctagonFill,
    pencilCircle,
    pencilCircleFill,
    checkmarkShield,
    checkmark,
    folder,
    plus,
    gearshape,
    trash,
    externaldrive,
    eyeWarning,
    exclamationTriangleFill,
    externalDriveExclamation,
    chevronDown,
    chevronRight,
};

// Draws the symbol centred in the square that fits the rectangle.
void draw(QPainter& painter, Symbol symbol, const QRectF& rect, const QColor& color,
          double weight = 1.0);

} // namespace Symbols
