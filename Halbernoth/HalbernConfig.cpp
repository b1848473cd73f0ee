/*
 * Builds the maker's default addresses and Quorvel's configuration, letting two settings replace
 * addresses only when they hold an absolute URL with a host. Each default is built once into a
 * function-local static and returned by reference. donateURL adds the app query item to the base
 * address, and feedbackConfig hands on the fields the feedback package needs.
 */
#include "HalbernConfig.h"

#include <QSettings>
#include <QUrlQuery>

namespace {

QUrl makerAddress(const char* path) {
    QUrl url;
    url.setScheme(QStringLiteral("https"));
    url.setHost(QStringLiteral(QUORVEL_MAKER_HOST));
    url.setPath(QString::fromUtf8(path));
    return url;
}

QUrl settingOr(const QSettings& settings, const QString& key, const QUrl& fallback) {
    const QUrl url(settings.value(key).toString(), QUrl::StrictMode);
    if (!url.isValid() || url.isRelative() || url.host().isEmpty()) {
        return fallback;
    }
    return url;
}

} // namespace

const QUrl& HalbernConfig::defaultFeedbackEndpoint() {
    static const QUrl url = makerAddress("/feedback-submit.php");
    return url;
}

const QUrl& HalbernConfig::defaultDonateBaseURL() {
    static const QUrl url = makerAddress("/donate.html");
    return url;
}

const QUrl& HalbernConfig::defaultWebsiteURL() {
    static const QUrl url = makerAddress("/quorvel");
    return url;
}

const QUrl& HalbernConfig::defaultPrivacyURL() {
    static const QUrl url = makerAddress("/privacy");
    return url;
}

HalbernConfig HalbernConfig::quorvel(const QSettings& settings, QColor accent,
                                     LogProvider logProvider) {
    return {
        QStringLiteral("quorvel"),
        QStringLiteral("Quorvel"),
        accent,
        settingOr(settings, QStringLiteral("Quorvel.feedbackEndpoint"), defaultFeedbackEndpoint()),
        settingOr(settings, QStringLiteral("Quorvel.donateBaseURL"), defaultDonateBaseURL()),
        defaultWebsiteURL(),
        defaultPrivacyURL(),
        std::nullopt,
        std::move(logProvider)};
}

QUrl HalbernConfig::donateURL() const {
    // An invalid base is returned as it is, without a query.
    if (!donateBaseURL.isValid()) {
        return donateBaseURL;
    }
    QUrl url = donateBaseURL;
    QUrlQuery query(url);
    // An "app" item already there stays; ours follows it.
    query.addQueryItem(QStringLiteral("app"), appID);
    url.setQuery(query);
    // If adding the item left the URL invalid, the base is returned unchanged.
    return url.isValid() ? url : donateBaseURL;
}

FeedbackConfig HalbernConfig::feedbackConfig() const {
    return {appID, feedbackEndpoint, accent, logProvider};
}
