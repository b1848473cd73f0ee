/*
 * Builds the application's light and dark palettes from the shared colour set and applies one of
 * them, or the platform's own, for the appearance preference. It also draws the application icon
 * in code. AppIconController caches each icon variant after its first load and picks light or dark
 * from the icon preference and the current appearance. After startObserving, it applies the icon
 * again whenever the application's palette or theme changes.
 */
#include "Views/Appearance.h"

#include "Views/Models/Palette.h"
#include "Views/Symbols.h"

#include <QApplication>
#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace Appearance {

namespace {

// Every colour group gets the same colours except the text roles, which turn tertiary only in the
// Disabled group.
QPalette make(Palette::Appearance appearance) {
    QPalette p;
    const QColor background = Palette::background(appearance);
    const QColor surface = Palette::surface(appearance);
    const QColor text = Palette::textPrimary(appearance);
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        p.setColor(group, QPalette::Window, background);
        p.setColor(group, QPalette::Base, surface);
        p.setColor(group, QPalette::AlternateBase, Palette::surfaceRaised(appearance));
        p.setColor(group, QPalette::Button, Palette::surfaceRaised(appearance));
        p.setColor(group, QPalette::ToolTipBase, Palette::surfaceRaised(appearance));
        p.setColor(group, QPalette::ToolTipText, text);
        p.setColor(group, QPalette::Highlight, Palette::accent());
        p.setColor(group, QPalette::HighlightedText, Qt::white);
        p.setColor(group, QPalette::Link, Palette::accent());
        p.setColor(group, QPalette::PlaceholderText, Palette::textTertiary(appearance));
        const QColor foreground =
            group == QPalette::Disabled ? Palette::textTertiary(appearance) : text;
        p.setColor(group, QPalette::WindowText, foreground);
        p.setColor(group, QPalette::Text, foreground);
        p.setColor(group, QPalette::ButtonText, foreground);
    }
    return p;
}

} // namespace

QPalette lightPalette() {
    return make(Palette::Appearance::light);
}
QPalette darkPalette() {
    return make(Palette::Appearance::dark);
}

void apply(AppearancePreference preference) {
    switch (preference) {
    case AppearancePreference::automatic:
        // An empty palette hands the colours back to the platform theme.
        QApplication::setPalette(QPalette());
        break;
    case AppearancePreference::light:
        QApplication::setPalette(lightPalette());
        break;
    case AppearancePreference::dark:
        QApplication::setPalette(darkPalette());
        break;
    }
}

bool isDarkNow() {
    return Palette::applicationAppearance() == Palette::Appearance::dark;
}

} // namespace Appearance

// Only the two known names give an icon; any other name gives none.
std::optional<QIcon> AppIconController::defaultLoadIcon(const QString& name) {
    const bool dark = name == QLatin1String("QuorvelIcon-Dark");
    if (!dark && name != QLatin1String("QuorvelIcon-Light")) {
        return std::nullopt;
    }
    // The mark: the accent viewfinder on a dark or light tile.
    QIcon icon;
    // One pixmap per size, so the icon has a drawn image from 16 to 256 px.
    for (int size : {16, 32, 64, 128, 256}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath tile;
        // The tile is inset 6% on each side, and the symbol a further 16% of the size. At 64 px
        // the tile is 56.32 px square with a 12.8 px corner radius, and the symbol box is 35.84 px
        // square at 14.08 px.
        const QRectF box(size * 0.06, size * 0.06, size * 0.88, size * 0.88);
        tile.addRoundedRect(box, size * 0.2, size * 0.2);
        painter.fillPath(tile, dark ? QColor(0x1D, 0x1D, 0x1D) : QColor(0xF4, 0xF4, 0xF4));
        Symbols::draw(painter, Symbols::Symbol::viewfinder,
                      box.adjusted(size * 0.16, size * 0.16, -size * 0.16, -size * 0.16),
                      Palette::accent(), 1.3);
        // The painter must finish before the pixmap is handed to the icon.
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

AppIconController::AppIconController(LoadIcon load, QObject* parent)
    : QObject(parent), m_load(std::move(load)) {}

// The event filter is installed only on the first call; later calls only change the choice and
// apply it.
void AppIconController::startObserving(IconPreference preference) {
    m_preference = preference;
    if (!m_observing) {
        qApp->installEventFilter(this);
        m_observing = true;
    }
    apply();
}

void AppIconController::setPreference(IconPreference preference) {
    m_preference = preference;
    apply();
}

// The outer optional records whether a load was tried, so a failed load is cached as an inner none
// and never retried. An empty loader gives none.
std::optional<QIcon> AppIconController::icon(const QString& name) {
    // Any name other than the dark one uses the light slot.
    auto& slot = name == QLatin1String("QuorvelIcon-Dark") ? m_darkIcon : m_lightIcon;
    if (!slot) {
        slot = m_load ? m_load(name) : std::nullopt;
    }
    return *slot;
}

void AppIconController::apply() {
    const bool dark = AppearanceChoice::isDarkIcon(m_preference, Appearance::isDarkNow());
    const QString name =
        dark ? QStringLiteral("QuorvelIcon-Dark") : QStringLiteral("QuorvelIcon-Light");
    const auto chosen = icon(name);
    if (!chosen) {
        return; // the icon shown before stays
    }
    QApplication::setWindowIcon(*chosen);
    // Recorded only when an icon is actually set.
    m_shown = name;
}

bool AppIconController::eventFilter(QObject* watched, QEvent* event) {
    // Reacts only to the application's own palette and theme events. The base class result is
    // returned, so no event is swallowed.
    if (watched == qApp && (event->type() == QEvent::ApplicationPaletteChange ||
                            event->type() == QEvent::ThemeChange)) {
        apply();
    }
    return QObject::eventFilter(watched, event);
}
