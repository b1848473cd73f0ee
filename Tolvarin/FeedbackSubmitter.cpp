/*
 * Posts one report to the configured endpoint as a coroutine on the GUI thread. submit copies the
 * endpoint, the timeout and the encoded body first. It refuses a disallowed endpoint or an already
 * cancelled send, then posts through a fresh QNetworkAccessManager and awaits the reply. A
 * single-shot timer and the cancellation's signal can each abort the reply; each marks its cause
 * in a shared SendState, so the result can name the real cause. A reply with an HTTP status goes
 * through check, which maps it to success or to a FeedbackError kind.
 */
#include "FeedbackSubmitter.h"

#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

#include <qcoro/qcoronetworkreply.h>

#include <memory>

namespace {

FeedbackError networkError(const QString& text) {
    return {FeedbackError::Kind::network, text};
}

// Failures of the exchange itself (connection, proxy, a broken transfer).
// Qt also reports most 4xx and 5xx statuses as errors; those are left to the
// status.
bool isTransportFailure(QNetworkReply::NetworkError error) {
    // In QNetworkReply::NetworkError, codes 1 to 199 are network-layer and proxy errors.
    // ProtocolFailure is added as a broken transfer. The content and server error codes fall
    // through, so the HTTP status decides for them.
    const int code = int(error);
    return (code > 0 && code < 200) || error == QNetworkReply::ProtocolFailure;
}

struct DeleteLater {
    // Deletion goes through the event loop instead of happening at once.
    void operator()(QObject* object) const { object->deleteLater(); }
};

bool isLoopbackHost(const QString& host) {
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0) {
        return true;
    }
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

// Shared between the two abort handlers and the coroutine. After an abort has ended the reply, it
// tells the coroutine whether a timeout or a cancellation caused it.
struct SendState {
    bool timedOut = false;
    bool cancelled = false;
};

} // namespace

void FeedbackCancellation::cancel() {
    // Cancelling twice changes nothing: the signal is emitted only once.
    if (m_cancelled) {
        return;
    }
    m_cancelled = true;
    emit cancelled();
}

bool FeedbackSubmitter::endpointAllowed(const QUrl& endpoint) {
    if (!endpoint.isValid() || endpoint.host().isEmpty()) {
        return false;
    }
    // The scheme is lower-cased, so "HTTPS" is accepted. Plain http is allowed only for a loopback
    // host.
    const QString scheme = endpoint.scheme().toLower();
    if (scheme == QLatin1String("https")) {
        return true;
    }
    return scheme == QLatin1String("http") && isLoopbackHost(endpoint.host());
}

FeedbackSubmitter::FormFields FeedbackSubmitter::formFields(const FeedbackDraft& draft) const {
    // The body comes from submissionBody, so it is already within maxBodyLength. Consent is sent
    // as "1" or as an empty value, and "website" is always empty.
    return {
        {QStringLiteral("app"), config.appID},
        {QStringLiteral("type"), FeedbackTypes::rawValue(draft.type)},
        {QStringLiteral("title"), draft.title},
        {QStringLiteral("body"), draft.submissionBody()},
        {QStringLiteral("reporter"), draft.reporter},
        {QStringLiteral("email"), draft.email},
        {QStringLiteral("app_version"), environment.versionString()},
        {QStringLiteral("os_version"), environment.osVersion},
        {QStringLiteral("consent"), draft.consent ? QStringLiteral("1") : QString()},
        {QStringLiteral("website"), QString()},
    };
}

QByteArray FeedbackSubmitter::formEncode(const FormFields& fields) {
    // Both sides are percent-encoded in UTF-8, with a space written as %20. For example, the pair
    // ("a b", "x&y") becomes "a%20b=x%26y".
    QByteArray out;
    for (const auto& [key, value] : fields) {
        if (!out.isEmpty()) {
            out.append('&');
        }
        out.append(key.toUtf8().toPercentEncoding());
        out.append('=');
        out.append(value.toUtf8().toPercentEncoding());
    }
    return out;
}

// Any status outside 2xx is an error. A non-empty trimmed reply body replaces the fallback text.
// For example, 429 with an empty body gives rateLimited "Too many submissions — try later.", 404
// with body "Not found" gives rejected "Not found", and 302 gives server "Server error (302).".
std::optional<FeedbackError> FeedbackSubmitter::check(int status, const QByteArray& body) {
    if (status >= 200 && status <= 299) {
        return std::nullopt;
    }
    const QString text = QString::fromUtf8(body).trimmed();
    const auto message = [&text](const QString& fallback) {
        return text.isEmpty() ? fallback : text;
    };
    // Tested before the 4xx range, which also contains 429.
    if (status == 429) {
        return FeedbackError{FeedbackError::Kind::rateLimited,
                             message(QStringLiteral("Too many submissions \u2014 try later."))};
    }
    if (status >= 400 && status <= 499) {
        return FeedbackError{FeedbackError::Kind::rejected,
                             message(QStringLiteral("Submission was rejected."))};
    }
    return FeedbackError{
        FeedbackError::Kind::server,
        message(QStringLiteral("Server error (") + QString::number(status) + QStringLiteral(")."))};
}

QCoro::Task<std::optional<FeedbackError>>
FeedbackSubmitter::submit(FeedbackDraft draft, QPointer<FeedbackCancellation> cancellation) const {
    // Copied before the first suspension: the caller's submitter may be gone
    // by the time the reply arrives.
    const QUrl endpoint = config.endpoint;
    const std::chrono::milliseconds timeout = transferTimeout;
    const QByteArray body = formEncode(formFields(draft));

    if (!endpointAllowed(endpoint)) {
        co_return networkError(QStringLiteral("Feedback can only be sent over HTTPS."));
    }
    // A send cancelled before this point never opens a connection.
    if (cancellation && cancellation->isCancelled()) {
        co_return networkError(QStringLiteral("Sending was cancelled."));
    }

    QNetworkRequest request(endpoint);
    request.setHeader(QNetworkRequest::ContentTypeHeader,
                      QByteArrayLiteral("application/x-www-form-urlencoded; charset=utf-8"));
    // With manual redirects a 3xx status reaches check, which counts it as a server error.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                         QNetworkRequest::AlwaysNetwork);
    // Neither the cache, stored cookies nor earlier credentials take part in the exchange, and
    // nothing from it is kept.
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::AuthenticationReuseAttribute, QNetworkRequest::Manual);

    // Deleted later, not at the end of this function: the coroutine resumes
    // inside the reply's finished signal.
    const std::unique_ptr<QNetworkAccessManager, DeleteLater> manager(new QNetworkAccessManager);
    if (isLoopbackHost(endpoint.host())) {
        manager->setProxy(QNetworkProxy::NoProxy); // this machine is never reached through a proxy
    }
    QNetworkReply* reply = manager->post(request, body);
    const auto state = std::make_shared<SendState>();

    QTimer timer;
    timer.setSingleShot(true);
    // The handlers use the reply as context, so they are disconnected when the reply is destroyed.
    // Aborting finishes the reply, which resumes the co_await below.
    QObject::connect(&timer, &QTimer::timeout, reply, [reply, state] {
        state->timedOut = true;
        reply->abort();
    });
    // The timer starts after the post, so the limit covers connecting, sending and the whole
    // reply.
    timer.start(timeout);
    if (cancellation) {
        QObject::connect(cancellation.data(), &FeedbackCancellation::cancelled, reply,
                         [reply, state] {
                             state->cancelled = true;
                             reply->abort();
                         });
    }

    // Resumes when the reply finishes, whether it completed, failed or was aborted by either
    // handler.
    co_await reply;
    // Stopped so the timer cannot fire, mark a timeout or abort anything after the reply has
    // finished.
    timer.stop();

    // Both kinds of abort leave the same Qt error, so only the flags can tell cancellation from
    // timeout. Cancellation is tested first.
    if (state->cancelled) {
        co_return networkError(QStringLiteral("Sending was cancelled."));
    }
    if (state->timedOut) {
        co_return networkError(QStringLiteral("The request timed out."));
    }
    // A transport failure has no HTTP status, so Qt's own error text is used.
    if (isTransportFailure(reply->error())) {
        co_return networkError(reply->errorString());
    }
    // Qt also flags 4xx and 5xx replies as errors, but they still carry a status. Their body is
    // read so the server's own text can be shown.
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (status.isValid()) {
        const QByteArray replyBody = reply->readAll();
        co_return check(status.toInt(), replyBody);
    }
    if (reply->error() != QNetworkReply::NoError) {
        co_return networkError(reply->errorString());
    }
    // The reply ended without an error and without a status attribute.
    co_return networkError(QStringLiteral("No HTTP response."));
}
