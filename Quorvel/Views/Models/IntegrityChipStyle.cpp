/*
 * Turns one integrity flag into its chip's label, tooltip and colours: the slow-motion
 * dual-timebase kind gets tertiary text on a faint overlay with no symbol, and every other kind
 * gets amber text on a translucent amber fill and border.
 */
#include "Views/Models/IntegrityChipStyle.h"

#include <QTextDocument>

namespace {

// The colour is taken by value, so the caller's colour is untouched, and the alpha is replaced
// rather than multiplied.
QColor withOpacity(QColor colour, double opacity) {
    colour.setAlphaF(float(opacity));
    return colour;
}

} // namespace

IntegrityChipStyle IntegrityChipStyle::of(const RecordingIntegrity::Flag& flag,
                                          Palette::Appearance appearance) {
    IntegrityChipStyle style;
    style.label = flag.kind.shortLabel();
    style.toolTip = Qt::convertFromPlainText(flag.kind.explanation(), Qt::WhiteSpaceNormal);
    if (flag.kind.type == RecordingIntegrity::Flag::Kind::Type::slowMotionDualTimebase) {
        style.showsSymbol = false;
        style.foreground = Palette::textTertiary(appearance);
        style.fill = Palette::overlay(0.04, appearance);
        style.border = Palette::overlaySubtle(appearance);
        return style;
    }
    const QColor amber = Palette::amber(appearance);
    style.foreground = amber;
    // Fill at 12% and border at 28% of the same amber, so the border reads a step stronger than
    // the fill.
    style.fill = withOpacity(amber, 0.12);
    style.border = withOpacity(amber, 0.28);
    return style;
}
