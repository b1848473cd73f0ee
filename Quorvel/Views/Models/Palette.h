#pragma once

#include <QColor>
#include <QPalette>

// The application's own colours. Views paint with these rather than with the
// style's roles, and they follow only the light or dark appearance, which is
// read from the palette the shell sets on the application and its windows.
//
// Every colour is a pure function of the appearance, so a widget that asks
// again at paint time follows a change of appearance without anything being
// rebuilt; the fixed colours ignore it.
namespace Palette {

enum class Appearance { light, dark };

// Light unless the window colour of the palette is dark. A palette that says
// nothing clear (mid grey) counts as light, as an unknown appearance does.
bool isLightAppearance(const QPalette& palette);
Appearance appearanceOf(const QPalette& palette);
// The application-wide palette's appearance (QGuiApplication::palette()).
Appearance applicationAppearance();

enum class Role {
    background,
    surface,
    surfaceRaised,
    well,
    textPrimary,
    textSecondary,
    textTertiary,
    amber,
    stopText,
    thumbnailPlaceholder,
    accent,
    green,
    red,
    overlaySubtle,
    overlayStrong,
};

QColor color(Role role, Appearance appearance);
inline QColor color(Role role, const QPalette& palette) {
    return color(role, appearanceOf(palette));
}

// Fixed colours, the same in both appearances.
QColor accent();
QColor green();
QColor red();

// Black at `opacity` in light, white at `opacity` in dark.
QColor overlay(double opacity, Appearance appearance);
// A darkening tint: black at 0.45 x `opacity` in light, black at `opacity` in dark.
QColor shadow(double opacity, Appearance appearance);

inline QColor overlay(double opacity, const QPalette& palette) {
    return overlay(opacity, appearanceOf(palette));
}
inline QColor shadow(double opacity, const QPalette& palette) {
    return shadow(opacity, appearanceOf(palette));
}

// Named colours, for the appearance given or that of a widget's palette.
#define QUORVEL_PALETTE_ROLE(name)                                                                 \
    inline QColor name(Appearance appearance) {                                                    \
        return color(Role::name, appearance);                                                      \
    }                                                                                              \
    inline QColor name(const QPalette& palette) {                                                  \
        return color(Role::name, palette);                                                         \
    }
QUORVEL_PALETTE_ROLE(background)
QUORVEL_PALETTE_ROLE(surface)
QUORVEL_PALETTE_ROLE(surfaceRaised)
QUORVEL_PALETTE_ROLE(well)
QUORVEL_PALETTE_ROLE(textPrimary)
QUORVEL_PALETTE_ROLE(textSecondary)
QUORVEL_PALETTE_ROLE(textTertiary)
QUORVEL_PALETTE_ROLE(amber)
QUORVEL_PALETTE_ROLE(stopText)
QUORVEL_PALETTE_ROLE(thumbnailPlaceholder)
QUORVEL_PALETTE_ROLE(overlaySubtle)
QUORVEL_PALETTE_ROLE(overlayStrong)
#undef QUORVEL_PALETTE_ROLE

} // namespace Palette
