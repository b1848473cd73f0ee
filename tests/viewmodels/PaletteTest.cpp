/*
 * Checks the Palette module: the fixed colour for every role in light and dark, how overlays and
 * shadows scale with appearance, and how appearance is read from a palette's window colour and
 * from the application palette. Colours are compared as name plus alpha to three decimals, so
 * translucent values are checked exactly.
 */
#include "Views/Models/Palette.h"

#include <gtest/gtest.h>

#include <QGuiApplication>

namespace {

using Palette::Appearance;
using Palette::Role;

// A palette with only the window colour set, which is all isLightAppearance reads in these tests.
QPalette windowPalette(QColor window) {
    QPalette palette;
    palette.setColor(QPalette::Window, window);
    return palette;
}

QString rgba(const QColor& color) {
    // For example, white at alpha 0.07 is written "#ffffff a0.070".
    return QStringLiteral("%1 a%2").arg(color.name()).arg(color.alphaF(), 0, 'f', 3);
}

struct RoleCase {
    Role role;
    const char* light;
    const char* dark;
};

TEST(Palette, EveryRoleHasItsValueInEachAppearance) {
    const RoleCase cases[] = {
        {Role::background, "#f4f4f4 a1.000", "#1d1d1d a1.000"},
        {Role::surface, "#ececec a1.000", "#232323 a1.000"},
        {Role::surfaceRaised, "#e2e2e2 a1.000", "#2a2a2a a1.000"},
        {Role::well, "#dcdcdc a1.000", "#151515 a1.000"},
        {Role::textPrimary, "#1e1e1e a1.000", "#e8e8e8 a1.000"},
        {Role::textSecondary, "#5a5a5a a1.000", "#9f9f9f a1.000"},
        {Role::textTertiary, "#8a8a8a a1.000", "#6e6e6e a1.000"},
        {Role::amber, "#8f5600 a1.000", "#ffb23e a1.000"},
        {Role::stopText, "#b23a3a a1.000", "#ffb3b3 a1.000"},
        {Role::thumbnailPlaceholder, "#dddddd a1.000", "#222222 a1.000"},
        {Role::accent, "#f0622a a1.000", "#f0622a a1.000"},
        {Role::green, "#3fd68a a1.000", "#3fd68a a1.000"},
        {Role::red, "#ff6b6b a1.000", "#ff6b6b a1.000"},
        {Role::overlaySubtle, "#000000 a0.070", "#ffffff a0.070"},
        {Role::overlayStrong, "#000000 a0.120", "#ffffff a0.120"},
    };
    for (const RoleCase& c : cases) {
        SCOPED_TRACE(int(c.role));
        EXPECT_EQ(rgba(Palette::color(c.role, Appearance::light)), QLatin1String(c.light));
        EXPECT_EQ(rgba(Palette::color(c.role, Appearance::dark)), QLatin1String(c.dark));
    }
    // The accent is stored in the RGB spec, so comparisons against RGB colours are not thrown off
    // by a different colour spec.
    EXPECT_EQ(Palette::accent().spec(), QColor::Rgb);
    EXPECT_EQ(Palette::amber(Appearance::dark), Palette::color(Role::amber, Appearance::dark));
}

TEST(Palette, OverlayAndShadowScaleWithTheAppearance) {
    EXPECT_EQ(rgba(Palette::overlay(0.025, Appearance::light)), "#000000 a0.025");
    EXPECT_EQ(rgba(Palette::overlay(0.28, Appearance::dark)), "#ffffff a0.280");
    // Light shadows use 0.45 of the requested alpha: 0.3 gives 0.135 and 0.12 gives 0.054. Dark
    // shadows use the alpha as given.
    EXPECT_EQ(rgba(Palette::shadow(0.3, Appearance::light)), "#000000 a0.135");
    EXPECT_EQ(rgba(Palette::shadow(0.3, Appearance::dark)), "#000000 a0.300");
    EXPECT_EQ(rgba(Palette::shadow(0.12, Appearance::light)), "#000000 a0.054");
}

TEST(Palette, AppearanceFollowsTheWindowColourOfThePalette) {
    EXPECT_TRUE(Palette::isLightAppearance(windowPalette(QColor(0xF4F4F4))));
    EXPECT_FALSE(Palette::isLightAppearance(windowPalette(QColor(0x1D1D1D))));
    EXPECT_TRUE(Palette::isLightAppearance(windowPalette(Qt::white)));
    EXPECT_FALSE(Palette::isLightAppearance(windowPalette(Qt::black)));

    // Role lookups that take a QPalette pick the appearance from its window colour first.
    const QPalette dark = windowPalette(QColor(0x1D1D1D));
    EXPECT_EQ(Palette::textPrimary(dark), QColor(0xE8E8E8));
    EXPECT_EQ(Palette::overlaySubtle(dark), Palette::overlay(0.07, Appearance::dark));
    EXPECT_EQ(Palette::textPrimary(windowPalette(Qt::white)), QColor(0x1E1E1E));
}

TEST(Palette, ApplicationAppearanceTracksTheApplicationPalette) {
    // The application palette is global, so it is saved and restored to keep other tests
    // unaffected.
    const QPalette saved = QGuiApplication::palette();
    QGuiApplication::setPalette(windowPalette(QColor(0x1D1D1D)));
    EXPECT_EQ(Palette::applicationAppearance(), Appearance::dark);
    QGuiApplication::setPalette(windowPalette(QColor(0xF4F4F4)));
    EXPECT_EQ(Palette::applicationAppearance(), Appearance::light);
    QGuiApplication::setPalette(saved);
}

} // namespace
