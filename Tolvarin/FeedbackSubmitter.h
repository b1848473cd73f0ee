#pragma once

#include "FeedbackConfig.h"
#include "FeedbackDraft.h"
#include "FeedbackEnvironment.h"
#include "FeedbackError.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <optional>
#include <utility>

// Lets the owner of a send abort it: the request is aborted at once, and a
// send that has not started yet is never made.
class FeedbackCancellation : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    bool isCancelled() const { return m_cancelled; }
    void cancel();

signals:
    void cancelled();

private:
    bool m_cancelled = false;
};

// Sends one report as a single form-encoded POST and turns the reply into
// success or a FeedbackError. Each send has its own network manager (no
// cache, no stored cookies or credentials) that goes away with the send.
struct FeedbackSubmitter {
    using FormFields = QList<std::pair<QString, QString>>;

    FeedbackConfig config;
    FeedbackEnvironment environment;
    // The whole exchange must end within this time.
    std::chrono::milliseconds transferTimeout{60'000};

    // Nothing on success. Runs on the GUI thread; nothing blocks. Redirects
    // are not followed. The endpoint must be https, or http on a loopback
    // host; any other is refused before a connection is made.
    QCoro::Task<std::optional<FeedbackError>>
    submit(FeedbackDraft draft, QPointer<FeedbackCancellation> cancellation = {}) const;

    // The ten pairs, in the order the endpoint expects them.
    FormFields formFields(const FeedbackDraft& draft) const;
    // key=value pairs joined by "&", each side percent-encoded in UTF-8
    // except the RFC 3986 unreserved characters.
    static QByteArray formEncode(const FormFields& fields);
    // Success only for 2xx: a redirect left unfollowed means the report did
    // not reach the endpoint.
    static std::optional<FeedbackError> check(int status, const QByteArray& body);
    static bool endpointAllowed(const QUrl& endpoint);
};
