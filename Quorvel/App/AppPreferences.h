#pragma once

#include "App/AppearancePreference.h"

#include <QObject>
#include <QSettings>
#include <QUrl>

#include <memory>
#include <optional>

// The application's own settings, one typed accessor and one change signal
// per key. An absent or unrecognised stored text reads as the default; a
// value is written only when the user picks one.
class AppPreferences : public QObject {
    Q_OBJECT

public:
    static inline const QString appearanceKey = QStringLiteral("appearancePreference");
    static inline const QString iconKey = QStringLiteral("iconPreference");
    static inline const QString updateFeedKey = QStringLiteral("updateFeedURL");

    // The application's settings store, or the file given (tests).
    explicit AppPreferences(std::optional<QString> file = std::nullopt, QObject* parent = nullptr);

    QSettings& settings() { return *m_settings; }

    AppearancePreference appearance() const; // default dark
    void setAppearance(AppearancePreference appearance);
    IconPreference iconPreference() const; // default auto
    void setIconPreference(IconPreference icon);
    // The update feed; none (the default) turns update checks off.
    std::optional<QUrl> updateFeedURL() const;
    void setUpdateFeedURL(const std::optional<QUrl>& url);

signals:
    void appearanceChanged();
    void iconPreferenceChanged();
    void updateFeedURLChanged();

private:
    std::unique_ptr<QSettings> m_settings;
};
