/*
 * Provides a loopback HTTP/1.1 server for tests that can answer, hold or later release requests,
 * and counts connections and disconnections so tests can see aborts. Incoming sockets are read
 * into per-socket buffers until the headers and the Content-Length body are complete. Each
 * complete request is then recorded, and it is either answered with the current reply or held for
 * release(). The static waitFor and settle helpers spin the event loop, since the server and the
 * client under test run on the same thread.
 */
#pragma once

// A tiny HTTP server of the test's own on 127.0.0.1: it records each request
// and answers with a fixed reply, or never answers. Nothing else is contacted.

#include <QByteArray>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QHostAddress>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>

#include <functional>
#include <optional>
#include <utility>

namespace QuorvelTest {

// One parsed request; headers keep only the last value for a repeated name, because QMap::insert
// replaces.
struct HttpRequest {
    QByteArray method;
    QByteArray path;
    QMap<QByteArray, QByteArray> headers; // lower-case names
    QByteArray body;
};

struct HttpReply {
    int status = 200;
    QByteArray body;
    QList<std::pair<QByteArray, QByteArray>> headers;
};

// Parented to nothing; tests create it on the stack, and the listening socket lives as long as
// this object.
class LoopbackHttpServer : public QObject {
public:
    LoopbackHttpServer() {
        // Port 0 lets the system pick a free port, which url() and port() then report.
        m_server.listen(QHostAddress::LocalHost, 0);
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            // Drains every pending connection, since one newConnection signal may cover several
            // sockets.
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                ++m_connections;
                // readyRead can fire more than once per request, so read() accumulates in
                // m_buffers until the message is complete.
                connect(socket, &QTcpSocket::readyRead, this, [this, socket] { read(socket); });
                connect(socket, &QTcpSocket::disconnected, this, [this] { ++m_disconnections; });
            }
        });
    }

    // None: the server takes the request and never answers.
    void setReply(std::optional<HttpReply> reply) { m_reply = std::move(reply); }

    QUrl url(const QString& path = QStringLiteral("/feedback")) const {
        return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(path));
    }
    quint16 port() const { return m_server.serverPort(); }

    // Answers the requests that were held so far.
    void release(const HttpReply& reply) {
        // std::exchange empties m_held first, so a second release answers nothing twice; null
        // QPointers are skipped.
        for (const QPointer<QTcpSocket>& socket : std::exchange(m_held, {})) {
            if (socket) {
                answer(socket, reply);
            }
        }
    }

    const QList<HttpRequest>& requests() const { return m_requests; }
    int connections() const { return m_connections; }
    int disconnections() const { return m_disconnections; }

    // Runs the event loop for a while, for what must not happen.
    static void settle(int milliseconds = 200) {
        QDeadlineTimer deadline(milliseconds);
        while (!deadline.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
    }

    // Runs the event loop until `done` holds or five seconds pass, deleting
    // what was left for deletion.
    static bool waitFor(const std::function<bool()>& done) {
        QDeadlineTimer deadline(5000);
        // Checks done before each pass and gives up after 5000 ms.
        while (!done() && !deadline.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            // Windows closed with WA_DeleteOnClose go away with these.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        // Returns one last evaluation, so a condition that turns true on the final pass still
        // counts.
        return done();
    }

private:
    void read(QTcpSocket* socket) {
        QByteArray& buffer = m_buffers[socket];
        buffer += socket->readAll();
        // The header block ends at the first blank line; without one, the request is still
        // incomplete.
        const qsizetype end = buffer.indexOf("\r\n\r\n");
        if (end < 0) {
            return;
        }
        HttpRequest request;
        // Splitting on \n leaves a trailing \r on each line, which trimmed() removes below.
        const QList<QByteArray> lines = buffer.left(end).split('\n');
        // The request line, for example "POST /feedback HTTP/1.1", gives the method and path.
        const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
        request.method = first.value(0);
        request.path = first.value(1);
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const qsizetype colon = lines[i].indexOf(':');
            // Lines without a colon, or with one at index 0, are skipped.
            if (colon > 0) {
                request.headers.insert(lines[i].left(colon).trimmed().toLower(),
                                       lines[i].mid(colon + 1).trimmed());
            }
        }
        // A missing header gives an empty value, which converts to 0, so a request without a body
        // completes right away.
        const qsizetype length = request.headers.value("content-length").toLongLong();
        // For a 10-byte header block (end = 10) and Content-Length 5, at least 19 bytes are
        // needed.
        if (buffer.size() < end + 4 + length) {
            return;
        }
        request.body = buffer.mid(end + 4, length);
        // The buffer is emptied after each complete request.
        buffer.clear();
        m_requests.append(request);
        // No reply set means the socket is kept for release() and left without an answer.
        if (!m_reply) {
            m_held.append(socket);
            return;
        }
        answer(socket, *m_reply);
    }

    static void answer(QTcpSocket* socket, const HttpReply& reply) {
        // Only the status code varies; the reason phrase is always "Reply".
        QByteArray out = "HTTP/1.1 " + QByteArray::number(reply.status) + " Reply\r\n";
        for (const auto& [name, value] : reply.headers) {
            out += name + ": " + value + "\r\n";
        }
        out += "Content-Length: " + QByteArray::number(reply.body.size()) +
               "\r\nConnection: close\r\n\r\n" + reply.body;
        socket->write(out);
        socket->disconnectFromHost();
    }

    QTcpServer m_server;
    // Defaults to 200 with an empty body until setReply changes it.
    std::optional<HttpReply> m_reply = HttpReply{};
    QList<HttpRequest> m_requests;
    QList<QPointer<QTcpSocket>> m_held;
    QMap<QTcpSocket*, QByteArray> m_buffers;
    int m_connections = 0;
    int m_disconnections = 0;
};

} // namespace QuorvelTest
