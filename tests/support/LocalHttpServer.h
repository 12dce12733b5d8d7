#pragma once
// A small HTTP server on 127.0.0.1 for tests: it reads each request (request line, headers and
// a body of Content-Length bytes) and answers with the status the test's function picks, or
// holds the answer until released. The function may also pick kStall (never answer) or kReset
// (drop the connection without an answer). One request per connection.
#include <QList>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <algorithm>
#include <functional>
#include <memory>

namespace testsupport {

class LocalHttpServer {
public:
    struct Request {
        QByteArray method;
        QByteArray path;
        QByteArray body;
    };
    // The status line's code and reason ("200 OK") for a request, or kStall or kReset.
    using StatusPicker = std::function<QByteArray(const Request&)>;
    static constexpr const char* kStall = "stall";
    static constexpr const char* kReset = "reset";

    explicit LocalHttpServer(StatusPicker pickStatus = {})
        : m_pickStatus(std::move(pickStatus))
    {
        m_server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                ++m_open;
                maximumOpen = std::max(maximumOpen, m_open);
                // The request read so far belongs to this connection alone and goes with it.
                auto buffer = std::make_shared<QByteArray>();
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] { read(socket, *buffer); });
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }

    quint16 port() const { return m_server.serverPort(); }
    QByteArray url(const QByteArray& path) const { return "http://127.0.0.1:" + QByteArray::number(port()) + path; }

    // Answers the held requests and every later one at once.
    void release()
    {
        holdReplies = false;
        for (const auto& [socket, request] : std::as_const(m_held))
            if (socket)
                reply(socket, request);
        m_held.clear();
    }

    QList<Request> requests;
    int maximumOpen = 0;
    bool holdReplies = false;

private:
    void read(QTcpSocket* socket, QByteArray& buffer)
    {
        buffer += socket->readAll();
        const qsizetype end = buffer.indexOf("\r\n\r\n");
        if (end < 0)
            return;
        qsizetype length = 0;
        for (const QByteArray& line : buffer.left(end).split('\n'))
            if (line.toLower().startsWith("content-length:"))
                length = line.mid(15).trimmed().toLongLong();
        if (buffer.size() < end + 4 + length)
            return;
        const QList<QByteArray> requestLine = buffer.left(buffer.indexOf('\r')).split(' ');
        const Request request{requestLine.value(0), requestLine.value(1), buffer.mid(end + 4, length)};
        buffer.clear();
        requests << request;
        if (holdReplies)
            m_held << qMakePair(socket, request);
        else
            reply(socket, request);
    }

    void reply(QTcpSocket* socket, const Request& request)
    {
        const QByteArray status = m_pickStatus ? m_pickStatus(request) : QByteArray("200 OK");
        if (status == kStall)
            return;
        --m_open;
        if (status == kReset) {
            socket->abort();
            return;
        }
        socket->write("HTTP/1.1 " + status + "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        socket->disconnectFromHost();
    }

    QTcpServer m_server;
    StatusPicker m_pickStatus;
    QList<QPair<QPointer<QTcpSocket>, Request>> m_held;
    int m_open = 0;
};

} // namespace testsupport
