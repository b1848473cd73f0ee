/*
 * Supplies the application's colours as functions of a light or dark appearance, which is read
 * from a palette's active window colour. color picks each themed role's light or dark value from
 * its switch. accent, green and red are fixed, and the overlay roles are translucent black or
 * white. Nothing is cached, so every call reflects the appearance passed in.
 */
#include "Views/Models/Palette.h"

#include <QGuiApplication>

namespace Palette {
namespace {

// A role's RGB value for each appearance.
struct Pair {
    QRgb light;
    QRgb dark;
};

QColor fromRgb(QRgb rgb) {
    // Built from the three channels, so the result is opaque whatever the value's top byte holds.
    return QColor::fromRgb(qRed(rgb), qGreen(rgb), qBlue(rgb));
}

QColor withAlpha(Qt::GlobalColor base, double alpha) {
    QColor result(base);
    // Clamped, so an opacity of 1.5 gives full opacity and a negative one gives none.
    result.setAlphaF(float(qBound(0.0, alpha, 1.0)));
    return result;
}

} // namespace

bool isLightAppearance(const QPalette& palette) {
    // Lightness runs from 0 to 255. For example, #808080 has lightness 128 and counts as light.
    return palette.color(QPalette::Active, QPalette::Window).lightness() >= 128;
}

Appearance appearanceOf(const QPalette& palette) {
    return isLightAppearance(palette) ? Appearance::light : Appearance::dark;
}

Appearance applicationAppearance() {
    return appearanceOf(QGuiApplication::palette());
}

QColor accent() {
    return QColor::fromRgb(240, 98, 42);
}

QColor green() {
    return QColor::fromRgb(63, 214, 138);
}

QColor red() {
    return QColor::fromRgb(255, 107, 107);
}

QColor overlay(double opacity, Appearance appearance) {
    return appearance == Appearance::light ? withAlpha(Qt::black, opacity)
                                           : withAlpha(Qt::white, opacity);
}

QColor shadow(double opacity, Appearance appearance) {
    // The shadow is weaker in light: opacity 0.2 gives black at 0.09 in light and black at 0.2 in
    // dark.
    return withAlpha(Qt::black, appearance == Appearance::light ? 0.45 * opacity : opacity);
}

QColor color(Role role, Appearance appearance) {
    const auto pick = [appearance](Pair pair) {
        return fromRgb(appearance == Appearance::light ? pair.light : pair.dark);
    };
    switch (role) {
    case Role::background:
        return pick({0xF4F4F4, 0x1D1D1D});
    case Role::surface:
        return pick({0xECECEC, 0x232323});
    case Role::surfaceRaised:
        return pick({0xE2E2E2, 0x2A2A2A});
    case Role::well:
        return pick({0xDCDCDC, 0x151515});
    case Role::textPrimary:
        return pick({0x1E1E1E, 0xE8E8E8});
    case Role::textSecondary:
        return pick({0x5A5A5A, 0x9F9F9F});
    case Role::textTertiary:
        return pick({0x8A8A8A, 0x6E6E6E});
    case Role::amber:
        return pick({0x8F5600, 0xFFB23E});
    case Role::stopText:
        return pick({0xB23A3A, 0xFFB3B3});
    case Role::thumbnailPlaceholder:
        return pick({0xDDDDDD, 0x222222});
    case Role::accent:
        return accent();
    case Role::green:
        return green();
    case Role::red:
        return red();
    case Role::overlaySubtle:
        // The overlay roles are 7% and 12% black in light and the same percentages of white in
        // dark.
        return overlay(0.07, appearance);
    case Role::overlayStrong:
        return overlay(0.12, appearance);
    }
    // Reached only for a role that matches no case above; it returns an invalid QColor.
    return {};
}

} // namespace Palette
