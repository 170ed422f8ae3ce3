#pragma once

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <functional>
#include <memory>

// A small HTTP server on 127.0.0.1 for the network tests, living in the
// test's own thread (the code under test spins a local event loop while it
// waits). Each path has a scripted status, body and delay; a path marked
// silent is accepted and never answered. A body may also trickle (one byte
// every trickleMs) or be streamed: streamBytes of filler, written as the
// client takes it, never held whole; an endless stream has no length and,
// its bytes sent, stays open without a word. A body may be sent as
// compressed (Content-Encoding), or chunked: the body as one chunk, or with
// streamBytes one chunk that declares streamBytes and starts with the body
// before the filler. Counts the requests per path.
class HttpStub : public QObject
{
public:
    struct Script
    {
        int status = 200;
        QByteArray body;
        int delayMs = 0;
        bool silent = false;
        int trickleMs = 0;
        qint64 streamBytes = 0;
        bool endless = false;
        // Sent as the reply's Content-Encoding when set, whatever was asked.
        QByteArray encoding = QByteArray();
        bool chunked = false;
    };

    HttpStub()
    {
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                m_open.append(socket);
                connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onRead(socket); });
            }
        });
    }
    bool listen() { return m_server.listen(QHostAddress::LocalHost, 0); }
    quint16 port() const { return m_server.serverPort(); }
    QString url(const QString& path) const
    {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(port()).arg(path);
    }
    void set(const QByteArray& path, const Script& script) { m_scripts.insert(path, script); }
    int requests(const QByteArray& path) const { return m_requests.value(path); }
    int totalRequests() const
    {
        int n = 0;
        for (int v : m_requests)
            n += v;
        return n;
    }
    // Runs once for each request as it arrives (before any answer).
    std::function<void(const QByteArray& path)> onRequest;
    void close()
    {
        m_server.close();
        for (const QPointer<QTcpSocket>& s : m_open)
            if (s)
                s->abort();
    }

private:
    void onRead(QTcpSocket* socket)
    {
        QByteArray& buffer = m_buffers[socket];
        buffer += socket->readAll();
        if (!buffer.contains("\r\n\r\n"))
            return;
        const QList<QByteArray> first = buffer.left(buffer.indexOf("\r\n")).split(' ');
        const QByteArray path = first.size() > 1 ? first.at(1) : QByteArray("/");
        buffer.clear();
        m_requests[path] += 1;
        if (onRequest)
            onRequest(path);
        const Script script = m_scripts.value(path, Script{404, "no such page", 0, false});
        if (script.silent)
            return;
        QPointer<QTcpSocket> guard(socket);
        auto answer = [guard, script] {
            if (!guard)
                return;
            const qint64 length = script.streamBytes > 0 ? script.streamBytes : script.body.size();
            QByteArray head = "HTTP/1.1 " + QByteArray::number(script.status) + " Stub\r\nContent-Type: text/plain\r\n";
            if (script.chunked)
                head += "Transfer-Encoding: chunked\r\n";
            else if (!script.endless)
                head += "Content-Length: " + QByteArray::number(length) + "\r\n";
            if (!script.encoding.isEmpty())
                head += "Content-Encoding: " + script.encoding + "\r\n";
            guard->write(head + "Connection: close\r\n\r\n");
            if (script.chunked) {
                guard->write(QByteArray::number(length, 16) + "\r\n" + script.body);
                if (script.streamBytes > 0) {
                    stream(guard, script.streamBytes - script.body.size(), false);
                } else {
                    guard->write("\r\n0\r\n\r\n");
                    guard->disconnectFromHost();
                }
            } else if (script.streamBytes > 0)
                stream(guard, script.streamBytes, !script.endless);
            else if (script.trickleMs > 0)
                trickle(guard, script.body, script.trickleMs);
            else {
                guard->write(script.body);
                guard->disconnectFromHost();
            }
        };
        if (script.delayMs > 0)
            QTimer::singleShot(script.delayMs, this, answer);
        else
            answer();
    }

    static void trickle(QTcpSocket* socket, const QByteArray& body, int intervalMs)
    {
        auto* timer = new QTimer(socket);
        auto sent = std::make_shared<int>(0);
        QObject::connect(timer, &QTimer::timeout, socket, [socket, timer, body, sent] {
            if (*sent >= body.size()) {
                timer->stop();
                socket->disconnectFromHost();
                return;
            }
            socket->write(body.mid((*sent)++, 1));
        });
        timer->start(intervalMs);
    }

    // Filler written as the socket drains, so that the stub holds little.
    static void stream(QTcpSocket* socket, qint64 total, bool close)
    {
        auto left = std::make_shared<qint64>(total);
        auto more = [socket, left, close] {
            static const QByteArray chunk(64 * 1024, 'x');
            while (*left > 0 && socket->bytesToWrite() < 4 * chunk.size()) {
                const qint64 n = qMin<qint64>(*left, chunk.size());
                socket->write(chunk.constData(), n);
                *left -= n;
            }
            if (*left == 0 && close) {
                *left = -1;
                socket->disconnectFromHost();
            }
        };
        QObject::connect(socket, &QTcpSocket::bytesWritten, socket, more);
        more();
    }

    QTcpServer m_server;
    QHash<QByteArray, Script> m_scripts;
    QHash<QByteArray, int> m_requests;
    QHash<QTcpSocket*, QByteArray> m_buffers;
    QList<QPointer<QTcpSocket>> m_open;
};
