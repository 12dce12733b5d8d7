#pragma once
// A small HTTP server on 127.0.0.1 for tests: it reads each request (request line, headers and
// a body of Content-Length bytes) and answers with the status the test's function picks, or
// holds the answer until released. The function may also pick kStall (never answer) or kReset
// (drop the connection without an answer). One request per connection.
#include <QHash>
#include <QList>
#include <QTcpServer>
#include <QTcpSocket>
#include <algorithm>
#include <functional>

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
                QObject::connect(socket, &QTcpSocket::readyRead, [this, socket] { read(socket); });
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
            reply(socket, request);
        m_held.clear();
    }

    QList<Request> requests;
    int maximumOpen = 0;
    bool holdReplies = false;

private:
    void read(QTcpSocket* socket)
    {
        QByteArray& buffer = m_buffers[socket];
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
    QHash<QTcpSocket*, QByteArray> m_buffers;
    QList<QPair<QTcpSocket*, Request>> m_held;
    int m_open = 0;
};

} // namespace testsupport
