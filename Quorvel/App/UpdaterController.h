#pragma once

#include "App/AppPreferences.h"
#include "Core/Result.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

// Update checks: enabled only while the "updateFeedURL" setting holds an
// https address. A check reads the feed (a JSON object {"version": "1.2.0",
// "url": "https://..."}) and says whether a newer version exists, with a
// link to its page. Nothing is downloaded or run.
class UpdaterController : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool canCheckForUpdates READ canCheckForUpdates NOTIFY canCheckForUpdatesChanged)

public:
    struct Outcome {
        enum class Kind { upToDate, newerAvailable, failed };
        Kind kind = Kind::failed;
        QString version;             // the feed's version, when read
        std::optional<QUrl> pageURL; // https only
        QString message;             // what the dialog says

        bool operator==(const Outcome&) const = default;
    };

    // Reads the feed: no redirects, 60 seconds at most, 1 MiB at most.
    using Fetch = std::function<QCoro::Task<Result<QByteArray, QString>>(QUrl url)>;
    static QCoro::Task<Result<QByteArray, QString>> defaultFetch(QUrl url);

    UpdaterController(AppPreferences& preferences, QString currentVersion, Fetch fetch = {},
                      QObject* parent = nullptr);

    // False until the first posted update after creation, and while a check runs.
    bool canCheckForUpdates() const { return m_canCheckForUpdates; }
    // Starts a check; the answer comes as checkFinished.
    void checkForUpdates();

    static Outcome evaluate(const QByteArray& feed, const QString& currentVersion);
    static bool isUsableFeed(const std::optional<QUrl>& url);

signals:
    void canCheckForUpdatesChanged();
    void checkFinished(const UpdaterController::Outcome& outcome);

private:
    void refresh();
    static QCoro::Task<> runCheck(QPointer<UpdaterController> self, Fetch fetch, QUrl url,
                                  QString currentVersion);

    AppPreferences& m_preferences;
    const QString m_currentVersion;
    const Fetch m_fetch;
    bool m_canCheckForUpdates = false;
    bool m_checking = false;
};
