#pragma once

#include "FeedbackConfig.h"

#include <QColor>
#include <QString>
#include <QUrl>

#include <optional>

class QSettings;

// Everything the About, tip and feedback packages are given. The application
// fills one at start-up; the packages read no files or settings of their own.
struct HalbernConfig {
    using LogProvider = FeedbackConfig::LogProvider;

    QString appID;   // the "app" query item of the tip link and field of reports
    QString appName; // "About " + appName
    QColor accent;   // the feedback form's accent colour
    QUrl feedbackEndpoint;
    QUrl donateBaseURL; // before the "app" query item is added
    std::optional<QUrl> websiteURL;
    std::optional<QUrl> privacyURL;
    std::optional<QString> supportEmail;
    LogProvider logProvider; // the recent diagnostic log, called on the GUI thread

    // The maker's addresses on the host chosen at build time
    // (QUORVEL_MAKER_HOST): "/feedback-submit.php", "/donate.html",
    // "/quorvel", "/privacy", all https.
    static const QUrl& defaultFeedbackEndpoint();
    static const QUrl& defaultDonateBaseURL();
    static const QUrl& defaultWebsiteURL();
    static const QUrl& defaultPrivacyURL();

    // Quorvel's own configuration: "quorvel", "Quorvel", the four default
    // addresses and no support address. The settings "Quorvel.feedbackEndpoint"
    // and "Quorvel.donateBaseURL" replace the first two when they hold an
    // absolute address.
    static HalbernConfig quorvel(const QSettings& settings, QColor accent, LogProvider logProvider);

    // The donate page with "app" = appID added after any query items it has;
    // the page unchanged when it cannot be taken apart.
    QUrl donateURL() const;
    FeedbackConfig feedbackConfig() const;
};
