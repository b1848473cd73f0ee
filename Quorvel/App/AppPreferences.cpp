/*
 * Reads and writes three typed preferences through one owned QSettings: the application's default
 * store, or an INI file when a path is given. Each setter writes and then emits its change signal
 * every time, even when the value did not change.
 */
#include "App/AppPreferences.h"

AppPreferences::AppPreferences(std::optional<QString> file, QObject* parent)
    : QObject(parent), m_settings(file ? std::make_unique<QSettings>(*file, QSettings::IniFormat)
                                       : std::make_unique<QSettings>()) {}

AppearancePreference AppPreferences::appearance() const {
    return AppearanceChoice::fromRawValue<AppearancePreference>(
               m_settings->value(appearanceKey).toString())
        .value_or(AppearancePreference::dark);
}

void AppPreferences::setAppearance(AppearancePreference appearance) {
    m_settings->setValue(appearanceKey, AppearanceChoice::rawValue(appearance));
    emit appearanceChanged();
}

IconPreference AppPreferences::iconPreference() const {
    return AppearanceChoice::fromRawValue<IconPreference>(m_settings->value(iconKey).toString())
        .value_or(IconPreference::automatic);
}

void AppPreferences::setIconPreference(IconPreference icon) {
    m_settings->setValue(iconKey, AppearanceChoice::rawValue(icon));
    emit iconPreferenceChanged();
}

std::optional<QUrl> AppPreferences::updateFeedURL() const {
    const QString text = m_settings->value(updateFeedKey).toString().trimmed();
    if (text.isEmpty()) {
        return std::nullopt;
    }
    // Text that fails StrictMode parsing is still returned as a URL, which may be invalid; only
    // text that is blank after trimming means none.
    return QUrl(text, QUrl::StrictMode);
}

void AppPreferences::setUpdateFeedURL(const std::optional<QUrl>& url) {
    if (url) {
        m_settings->setValue(updateFeedKey, url->toString());
    } else {
        // Removing the key, rather than storing empty text, makes the reader see none.
        m_settings->remove(updateFeedKey);
    }
    emit updateFeedURLChanged();
}
