#pragma once

#include <QList>
#include <QString>

#include <optional>

// The two stored appearance choices: the window appearance and, apart from
// it, which application icon is shown. Same three cases, stored as raw text.
enum class AppearancePreference { automatic, light, dark };
enum class IconPreference { automatic, light, dark };

namespace AppearanceChoice {

// "auto", "light", "dark".
template <typename Choice> QString rawValue(Choice choice) {
    switch (choice) {
    case Choice::automatic:
        return QStringLiteral("auto");
    case Choice::light:
        return QStringLiteral("light");
    case Choice::dark:
        return QStringLiteral("dark");
    }
    return {};
}

// Exactly "auto", "light" or "dark"; anything else is no value.
template <typename Choice> std::optional<Choice> fromRawValue(const QString& text) {
    for (Choice choice : {Choice::automatic, Choice::light, Choice::dark}) {
        if (rawValue(choice) == text) {
            return choice;
        }
    }
    return std::nullopt;
}

// "Match System", "Light", "Dark".
template <typename Choice> QString label(Choice choice) {
    switch (choice) {
    case Choice::automatic:
        return QStringLiteral("Match System");
    case Choice::light:
        return QStringLiteral("Light");
    case Choice::dark:
        return QStringLiteral("Dark");
    }
    return {};
}

template <typename Choice> QList<Choice> allCases() {
    return {Choice::automatic, Choice::light, Choice::dark};
}

// Whether the window should be dark: a fixed choice decides, "Match System"
// follows the system.
inline bool isDark(AppearancePreference appearance, bool systemIsDark) {
    return appearance == AppearancePreference::automatic ? systemIsDark
                                                         : appearance == AppearancePreference::dark;
}
// Whether the dark icon is shown: a fixed choice decides, "Match System"
// follows the window.
inline bool isDarkIcon(IconPreference icon, bool windowIsDark) {
    return icon == IconPreference::automatic ? windowIsDark : icon == IconPreference::dark;
}

} // namespace AppearanceChoice
