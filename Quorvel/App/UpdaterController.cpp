/*
 * Decides whether update checks may run and runs them. refresh recomputes canCheckForUpdates from
 * the feed setting and the m_checking flag. checkForUpdates sets the flag and starts the runCheck
 * coroutine, which clears it and reports the Outcome through checkFinished. The feed is read by
 * the Fetch function, defaultFetch unless one is passed in, and judged by evaluate.
 */
#include "App/UpdaterController.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QVersionNumber>

#include <memory>

#include <qcoro/qcoronetworkreply.h>

namespace {
// 1 << 20 is 1 048 576 bytes, the largest feed defaultFetch accepts.
constexpr qint64 maxFeedBytes = 1 << 20;

UpdaterController::Outcome failure(const QString& reason) {
    return {UpdaterController::Outcome::Kind::failed,
            {},
            std::nullopt,
            QStringLiteral("The update check failed: ") + reason};
}
} // namespace

UpdaterController::UpdaterController(AppPreferences& preferences, QString currentVersion,
                                     Fetch fetch, QObject* parent)
    : QObject(parent), m_preferences(preferences), m_currentVersion(std::move(currentVersion)),
      m_fetch(fetch ? std::move(fetch) : Fetch(&UpdaterController::defaultFetch)) {
    connect(&m_preferences, &AppPreferences::updateFeedURLChanged, this,
            &UpdaterController::refresh, Qt::QueuedConnection);
    // The first value arrives through the event loop, as every later one does.
    QMetaObject::invokeMethod(this, &UpdaterController::refresh, Qt::QueuedConnection);
}

bool UpdaterController::isUsableFeed(const std::optional<QUrl>& url) {
    return url && url->isValid() && url->scheme() == QLatin1String("https") &&
           !url->host().isEmpty();
}

void UpdaterController::refresh() {
    // The signal fires only when the value flips, so repeated refreshes with the same result stay
    // silent.
    const bool can = !m_checking && isUsableFeed(m_preferences.updateFeedURL());
    if (can != m_canCheckForUpdates) {
        m_canCheckForUpdates = can;
        emit canCheckForUpdatesChanged();
    }
}

void UpdaterController::checkForUpdates() {
    const auto url = m_preferences.updateFeedURL();
    if (!m_canCheckForUpdates || !isUsableFeed(url)) {
        return;
    }
    // m_checking is set before refresh, so canCheckForUpdates turns false before the fetch starts
    // and a second call returns at the test above.
    m_checking = true;
    refresh();
    runCheck(QPointer(this), m_fetch, *url, m_currentVersion);
}

QCoro::Task<> UpdaterController::runCheck(QPointer<UpdaterController> self, Fetch fetch, QUrl url,
                                          QString currentVersion) {
    auto fetching = fetch(url);
    const Result<QByteArray, QString> feed = co_await fetching;
    // Everything the fetch needs is held by value in the coroutine, and the controller is touched
    // only after this test. If it was destroyed during the fetch, the QPointer reads null and the
    // result is dropped.
    if (!self) {
        co_return;
    }
    self->m_checking = false;
    self->refresh();
    emit self->checkFinished(feed ? evaluate(feed.value(), currentVersion) : failure(feed.error()));
}

UpdaterController::Outcome UpdaterController::evaluate(const QByteArray& feed,
                                                       const QString& currentVersion) {
    const QJsonDocument document = QJsonDocument::fromJson(feed);
    const QJsonObject object = document.object();
    const QString version = object.value(QStringLiteral("version")).toString();
    const QVersionNumber offered = QVersionNumber::fromString(version);
    // A document that is not an object yields an empty object, an empty version and a null number,
    // so both tests lead to the same failure.
    if (!document.isObject() || offered.isNull()) {
        return failure(QStringLiteral("the update feed is not readable."));
    }
    // Versions compare segment by segment, so feed 1.10.0 against current 1.9.3 counts as newer.
    if (offered <= QVersionNumber::fromString(currentVersion)) {
        return {Outcome::Kind::upToDate, version, std::nullopt,
                QStringLiteral("Quorvel %1 is the newest version.").arg(currentVersion)};
    }
    std::optional<QUrl> page;
    // The link is parsed strictly and dropped unless it passes the same https-and-host test as the
    // feed, so a newer version may be reported without a page.
    const QUrl link(object.value(QStringLiteral("url")).toString(), QUrl::StrictMode);
    if (isUsableFeed(link)) {
        page = link;
    }
    return {Outcome::Kind::newerAvailable, version, page,
            QStringLiteral("Quorvel %1 is available (you have %2).").arg(version, currentVersion)};
}

QCoro::Task<Result<QByteArray, QString>> UpdaterController::defaultFetch(QUrl url) {
    // The manager lives in the coroutine frame, so it outlives the reply it creates until the
    // function returns.
    QNetworkAccessManager manager;
    QNetworkRequest request(url);
    // Redirects are not followed, so a redirected feed fails the error or status check below.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
    request.setTransferTimeout(60'000);
    QNetworkReply* reply = manager.get(request);
    // The flag is shared between the progress handler and this coroutine. The abort it triggers
    // also sets a reply error, which is why the size test comes before the error test.
    auto tooLarge = std::make_shared<bool>(false);
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply,
                     [reply, tooLarge](qint64 received, qint64) {
                         if (received > maxFeedBytes) {
                             *tooLarge = true;
                             reply->abort();
                         }
                     });
    auto finishing = qCoro(reply).waitForFinished();
    co_await finishing;
    // deleteLater defers deletion to the event loop, so the reply can still be read below.
    reply->deleteLater();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (*tooLarge) {
        co_return Result<QByteArray, QString>(QStringLiteral("the update feed is too large."));
    }
    if (reply->error() != QNetworkReply::NoError) {
        co_return Result<QByteArray, QString>(reply->errorString());
    }
    if (status != 200) {
        co_return Result<QByteArray, QString>(
            QStringLiteral("the server answered with status %1.").arg(status));
    }
    co_return Result<QByteArray, QString>(reply->readAll());
}
