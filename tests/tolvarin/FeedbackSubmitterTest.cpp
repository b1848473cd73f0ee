/*
 * Tests FeedbackSubmitter from the form it builds to the reply it reads: field order and
 * percent-encoding, how an HTTP status and body map to a FeedbackError, which endpoints are
 * allowed, and real submissions to a LoopbackHttpServer. The live cases cover success, rejection,
 * redirect, timeout, refused connection and cancellation. submit returns a QCoro task that
 * QuorvelTest::finish completes by running an event loop. Several tests also check the server's
 * connection, request and disconnection counts to prove what did or did not go over the wire.
 */
#include "FeedbackSubmitter.h"
#include "LoopbackHttpServer.h"
#include "TaskWait.h"

#include <QTcpServer>
#include <QUrlQuery>

#include <gtest/gtest.h>

using QuorvelTest::HttpReply;
using QuorvelTest::LoopbackHttpServer;

namespace {

// Spaces, "&", "=", "%", "+", a line break and a non-ASCII letter exercise every encoding path.
// The title's outer spaces are sent untrimmed.
FeedbackDraft sampleDraft() {
    FeedbackDraft draft;
    draft.type = FeedbackType::feature;
    draft.title = QStringLiteral("  A & B = C  ");
    draft.body = QStringLiteral("Line one\nZ\u00fcrich 100%");
    draft.email = QStringLiteral("me+x@example.com");
    draft.consent = true;
    return draft;
}

// The first group holds the app name and endpoint. The second is the environment: version, build
// and system version.
FeedbackSubmitter submitterFor(const QUrl& endpoint) {
    return {{QStringLiteral("quorvel"), endpoint, QColor(Qt::blue), {}},
            {QStringLiteral("2.1"), QStringLiteral("87"), QStringLiteral("6.1.0")}};
}

FeedbackError error(FeedbackError::Kind kind, const QString& text) {
    return {kind, text};
}

// Field order is fixed. reporter and website are sent even when empty, consent is "1" or empty,
// and app_version joins version and build as "2.1 (87)". Encoding keeps only letters, digits and
// "-", ".", "_", "~". Everything else, including "*", "(", ")", "+" and "@", becomes
// percent-encoded UTF-8, with a space as %20 rather than "+".
TEST(FeedbackSubmitterTest, FormFieldsAndEncoding) {
    const FeedbackSubmitter submitter = submitterFor(QUrl("https://example.invalid/f"));
    FeedbackDraft draft = sampleDraft();
    const FeedbackSubmitter::FormFields fields = submitter.formFields(draft);
    QStringList keys;
    for (const auto& field : fields) {
        keys << field.first;
    }
    EXPECT_EQ(keys, QStringList({"app", "type", "title", "body", "reporter", "email", "app_version",
                                 "os_version", "consent", "website"}));
    EXPECT_EQ(FeedbackSubmitter::formEncode(fields),
              "app=quorvel&type=feature&title=%20%20A%20%26%20B%20%3D%20C%20%20"
              "&body=Line%20one%0AZ%C3%BCrich%20100%25&reporter=&email=me%2Bx%40example.com"
              "&app_version=2.1%20%2887%29&os_version=6.1.0&consent=1&website=");

    // Unreserved characters stay; consent off and an unknown build.
    draft.title = QStringLiteral("a-b.c_d~e*f");
    draft.consent = false;
    // A copy that differs only in its build, so the "?" shows up encoded as %3F.
    FeedbackSubmitter unknownBuild = submitter;
    unknownBuild.environment.build = QStringLiteral("?");
    const QByteArray encoded = FeedbackSubmitter::formEncode(unknownBuild.formFields(draft));
    EXPECT_TRUE(encoded.contains("&title=a-b.c_d~e%2Af&")) << encoded.constData();
    EXPECT_TRUE(encoded.contains("&app_version=2.1%20%28%3F%29&")) << encoded.constData();
    EXPECT_TRUE(encoded.endsWith("&consent=&website=")) << encoded.constData();
}

// Any 2xx status succeeds whatever its body. 429 is rateLimited, other 4xx statuses are rejected,
// and 1xx, 3xx and 5xx statuses are server errors. A body that is not blank after trimming
// replaces the default text verbatim, HTML included. Invalid UTF-8 bytes each decode to U+FFFD.
TEST(FeedbackSubmitterTest, ReplyClassification) {
    using Kind = FeedbackError::Kind;
    const std::vector<std::tuple<int, QByteArray, std::optional<FeedbackError>>> cases = {
        {200, "ok", std::nullopt},
        {204, "", std::nullopt},
        {302, "", error(Kind::server, "Server error (302).")},
        {301, "Moved", error(Kind::server, "Moved")},
        {429, "",
         error(Kind::rateLimited, QStringLiteral("Too many submissions \u2014 try later."))},
        {429, "  \r\n Slow down, please.\n\n ", error(Kind::rateLimited, "Slow down, please.")},
        {404, "<html><body>Not here</body></html>\n",
         error(Kind::rejected, "<html><body>Not here</body></html>")},
        {400, "", error(Kind::rejected, "Submission was rejected.")},
        {500, "", error(Kind::server, "Server error (500).")},
        {503, " \n\t ", error(Kind::server, "Server error (503).")},
        {101, "", error(Kind::server, "Server error (101).")},
        {502, "bad \xff\xfe gateway",
         error(Kind::server, QStringLiteral("bad \ufffd\ufffd gateway"))},
    };
    for (const auto& [status, body, expected] : cases) {
        EXPECT_EQ(FeedbackSubmitter::check(status, body), expected) << status;
    }
}

TEST(FeedbackSubmitterTest, OnlyHttpsOrLoopbackEndpoints) {
    const std::vector<std::pair<const char*, bool>> cases = {
        {"https://maker.invalid/feedback-submit.php", true},
        {"http://127.0.0.1:8080/f", true},
        {"http://127.8.9.10/f", true},
        {"http://[::1]:9/f", true},
        {"http://LocalHost/f", true},
        {"http://example.com/f", false},
        {"http://192.0.2.1/f", false},
        {"http://127.0.0.1.example.com/f", false},
        {"ftp://127.0.0.1/f", false},
        {"file:///tmp/f", false},
        {"", false},
    };
    for (const auto& [url, allowed] : cases) {
        EXPECT_EQ(FeedbackSubmitter::endpointAllowed(QUrl(QString::fromUtf8(url))), allowed) << url;
    }
}

// The URL keeps the live server's port but names another host. The task being ready at once shows
// the refusal happens before any network work, and a connection count of zero shows nothing
// reached the server.
TEST(FeedbackSubmitterTest, PlainHttpToAnotherHostIsRefusedWithoutConnecting) {
    // A listening server that is not loopback-addressed in the URL: nothing may reach it.
    LoopbackHttpServer server;
    QUrl endpoint = server.url();
    endpoint.setHost(QStringLiteral("192.0.2.1"));
    auto task = submitterFor(endpoint).submit(sampleDraft());
    ASSERT_TRUE(task.isReady()); // decided before any network work
    const std::optional<FeedbackError> result = QuorvelTest::finish(std::move(task));
    EXPECT_EQ(result, error(FeedbackError::Kind::network, "Feedback can only be sent over HTTPS."));
    EXPECT_EQ(server.connections(), 0);
}

// A fresh server for each case. The request must be a single form POST to /feedback whose body is
// exactly formEncode(formFields(draft)). The 400 reply's trailing line break is trimmed from the
// message.
TEST(FeedbackSubmitterTest, PostsTheFormAndReadsTheOutcome) {
    using Kind = FeedbackError::Kind;
    const std::vector<std::pair<HttpReply, std::optional<FeedbackError>>> cases = {
        {{200, "stored", {}}, std::nullopt},
        {{400, "Title missing.\n", {}}, error(Kind::rejected, "Title missing.")},
        {{429, "", {}},
         error(Kind::rateLimited, QStringLiteral("Too many submissions \u2014 try later."))},
        {{500, "", {}}, error(Kind::server, "Server error (500).")},
    };
    for (const auto& [reply, expected] : cases) {
        LoopbackHttpServer server;
        server.setReply(reply);
        const FeedbackDraft draft = sampleDraft();
        const FeedbackSubmitter submitter = submitterFor(server.url());
        const std::optional<FeedbackError> result = QuorvelTest::finish(submitter.submit(draft));
        EXPECT_EQ(result, expected) << reply.status;
        ASSERT_EQ(server.requests().size(), 1);
        const QuorvelTest::HttpRequest& request = server.requests().first();
        EXPECT_EQ(request.method, "POST");
        EXPECT_EQ(request.path, "/feedback");
        EXPECT_EQ(request.headers.value("content-type"),
                  "application/x-www-form-urlencoded; charset=utf-8");
        EXPECT_EQ(request.body, FeedbackSubmitter::formEncode(submitter.formFields(draft)));
    }
}

// The Location points back at the same server, so a followed redirect would show up as a second
// request. settle gives such a request time to arrive before the count is checked.
TEST(FeedbackSubmitterTest, RedirectIsNeitherFollowedNorSuccess) {
    LoopbackHttpServer server;
    server.setReply(HttpReply{302, "", {{"Location", server.url("/elsewhere").toEncoded()}}});
    const std::optional<FeedbackError> result =
        QuorvelTest::finish(submitterFor(server.url()).submit(sampleDraft()));
    EXPECT_EQ(result, error(FeedbackError::Kind::server, "Server error (302)."));
    // Give a follow-up request the chance to arrive: none may.
    LoopbackHttpServer::settle();
    ASSERT_EQ(server.requests().size(), 1);
    EXPECT_EQ(server.requests().first().path, "/feedback");
}

// With no reply set, the server never answers. The 300 ms transferTimeout ends the wait, and the
// client must then close the connection.
TEST(FeedbackSubmitterTest, SilentServerTimesOut) {
    LoopbackHttpServer server;
    server.setReply(std::nullopt);
    FeedbackSubmitter submitter = submitterFor(server.url());
    submitter.transferTimeout = std::chrono::milliseconds(300);
    const std::optional<FeedbackError> result =
        QuorvelTest::finish(submitter.submit(sampleDraft()));
    EXPECT_EQ(result, error(FeedbackError::Kind::network, "The request timed out."));
    EXPECT_EQ(server.requests().size(), 1);
    EXPECT_TRUE(LoopbackHttpServer::waitFor([&] { return server.disconnections() == 1; }));
}

// The probe takes a free loopback port and releases it when the block ends, so the connection is
// expected to be refused. Only the kind and a non-empty message are checked, because the message
// text comes from the system.
TEST(FeedbackSubmitterTest, RefusedConnectionIsANetworkError) {
    quint16 port = 0;
    {
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
        port = probe.serverPort();
    }
    const QUrl endpoint(QStringLiteral("http://127.0.0.1:%1/f").arg(port));
    const std::optional<FeedbackError> result =
        QuorvelTest::finish(submitterFor(endpoint).submit(sampleDraft()));
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->kind, FeedbackError::Kind::network);
    EXPECT_FALSE(result->message().isEmpty());
}

// The test waits until the request has reached the silent server before cancelling, so the abort
// must drop an open connection. The same already-cancelled object then makes a second submit
// finish at once without connecting: the count stays at 1.
TEST(FeedbackSubmitterTest, CancellingAbortsTheRequest) {
    LoopbackHttpServer server;
    server.setReply(std::nullopt);
    FeedbackCancellation cancellation;
    auto task = submitterFor(server.url()).submit(sampleDraft(), &cancellation);
    ASSERT_TRUE(LoopbackHttpServer::waitFor([&] { return server.requests().size() == 1; }));
    cancellation.cancel();
    const std::optional<FeedbackError> result = QuorvelTest::finish(std::move(task));
    EXPECT_EQ(result, error(FeedbackError::Kind::network, "Sending was cancelled."));
    EXPECT_TRUE(LoopbackHttpServer::waitFor([&] { return server.disconnections() == 1; }));

    // Cancelled before it starts: nothing is sent at all.
    auto late = submitterFor(server.url()).submit(sampleDraft(), &cancellation);
    EXPECT_TRUE(late.isReady());
    EXPECT_EQ(server.connections(), 1);
}

// systemVersion keeps the leading dotted numbers, pads them to three parts ("5.15" becomes
// "5.15.0") and falls back to "0.0.0" when there are none.
TEST(FeedbackSubmitterTest, EnvironmentSystemVersion) {
    EXPECT_EQ(FeedbackEnvironment::systemVersion("6.1.0-18-amd64"), "6.1.0");
    EXPECT_EQ(FeedbackEnvironment::systemVersion("5.15"), "5.15.0");
    EXPECT_EQ(FeedbackEnvironment::systemVersion("6.8.12+deb12"), "6.8.12");
    EXPECT_EQ(FeedbackEnvironment::systemVersion("weird"), "0.0.0");
    const FeedbackEnvironment env{"2.1", "87", "6.1.0"};
    EXPECT_EQ(env.versionString(), "2.1 (87)");
}

} // namespace
