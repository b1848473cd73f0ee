#pragma once

#include <QColor>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

// What the feedback package is given: where to post, for which application,
// the form's accent colour, and where the recent diagnostic log comes from.
struct FeedbackConfig {
    // Called on the GUI thread, when the user ticks "Attach recent diagnostic log".
    using LogProvider = std::function<std::optional<QString>()>;

    QString appID;
    QUrl endpoint;
    QColor accent;
    LogProvider logProvider; // empty: the form offers no log
};
