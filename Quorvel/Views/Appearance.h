#pragma once

#include "App/AppearancePreference.h"

#include <QIcon>
#include <QObject>
#include <QPalette>

#include <functional>
#include <optional>

// Window appearance: "Light" and "Dark" set the application's own palette;
// "Match System" sets none, and the system palette's window lightness then
// picks the light or dark colours.
namespace Appearance {

QPalette lightPalette();
QPalette darkPalette();
void apply(AppearancePreference preference);
// Whether the application draws dark now.
bool isDarkNow();

} // namespace Appearance

// Shows the light or dark application icon as the window icon, following
// the icon choice, and the window's appearance under "Match System".
class AppIconController : public QObject {
    Q_OBJECT

public:
    // The icon of that name ("QuorvelIcon-Dark", "QuorvelIcon-Light"), if any.
    using LoadIcon = std::function<std::optional<QIcon>(const QString& name)>;
    static std::optional<QIcon> defaultLoadIcon(const QString& name);

    explicit AppIconController(LoadIcon load = &AppIconController::defaultLoadIcon,
                               QObject* parent = nullptr);

    // Sets the choice, watches the appearance (once, however often called)
    // and applies the icon.
    void startObserving(IconPreference preference);
    void setPreference(IconPreference preference);
    IconPreference preference() const { return m_preference; }
    void apply();
    // The name of the icon last shown; none while the original icon stays.
    const std::optional<QString>& shownIconName() const { return m_shown; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::optional<QIcon> icon(const QString& name);

    LoadIcon m_load;
    IconPreference m_preference = IconPreference::automatic;
    bool m_observing = false;
    std::optional<std::optional<QIcon>> m_darkIcon; // loaded at most once, absence included
    std::optional<std::optional<QIcon>> m_lightIcon;
    std::optional<QString> m_shown;
};
