#pragma once
// The stand-ins' HTTP/1.1: one request per connection, read from the bytes received so far
// (a Content-Length is needed, no chunked bodies), and the head of the answer that closes it.
#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPair>
#include <QTcpServer>
#include <QTcpSocket>
#include <functional>
#include <utility>

namespace murmelo::standin {

struct HttpRequest {
    QByteArray method;
    QByteArray path;                                // as sent, with any query
    QList<QPair<QByteArray, QByteArray>> headers;   // lower-case names, in order
    QByteArray body;
};

struct HttpRead {
    enum class State { incomplete, complete, failed };
    State state = State::incomplete;
    HttpRequest request;  // complete
    int status = 0;       // failed: the status to answer with
    QByteArray why;       // failed: a short reason for the body
};

inline HttpRead readHttpRequest(const QByteArray& buffer, qsizetype maxHeader, qsizetype maxBody) {
    HttpRead read;
    const auto fail = [&](int status, const char* why) {
        read.state = HttpRead::State::failed;
        read.status = status;
        read.why = why;
        return read;
    };
    const qsizetype headerEnd = buffer.indexOf("\r\n\r\n");
    if (headerEnd < 0) return buffer.size() > maxHeader ? fail(431, "headers too large\n") : read;
    const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    if (requestLine.size() != 3 || !requestLine[2].startsWith("HTTP/1.")) return fail(400, "malformed request line\n");
    qsizetype length = 0;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        if (colon <= 0) continue;
        const QByteArray name = lines[i].left(colon).trimmed().toLower();
        const QByteArray value = lines[i].mid(colon + 1).trimmed();
        if (name == "transfer-encoding") return fail(411, "a Content-Length is required\n");
        if (name == "content-length") {
            bool ok = false;
            length = value.toLongLong(&ok);
            if (!ok || length < 0 || length > maxBody) return fail(413, "bad or too large Content-Length\n");
        }
        read.request.headers.append({name, value});
    }
    if (buffer.size() - headerEnd - 4 < length) return read;
    read.state = HttpRead::State::complete;
    read.request.method = requestLine[0];
    read.request.path = requestLine[1];
    read.request.body = buffer.mid(headerEnd + 4, length);
    return read;
}

// Serves the connections of a server the stand-in made (plain or TLS) and listens with: each
// connection's bytes are gathered until a request is read or found unreadable, and that
// reading goes to `answer` once; the stand-in writes its answer and closes.
class HttpServing : public QObject {
public:
    using Answer = std::function<void(QTcpSocket* socket, const HttpRead& read)>;

    HttpServing(QTcpServer& server, qsizetype maxHeader, qsizetype maxBody, Answer answer, QObject* parent = nullptr)
        : QObject(parent), maxHeader_(maxHeader), maxBody_(maxBody), answer_(std::move(answer)) {
        QObject::connect(&server, &QTcpServer::pendingConnectionAvailable, this, [this, &server] {
            while (QTcpSocket* socket = server.nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
                QObject::connect(socket, &QTcpSocket::readyRead, this, [this, socket] { readFrom(socket); });
            }
        });
    }

    // Whatever else arrives on an answered connection is left unread.
    void stopReading(QTcpSocket* socket) { socket->disconnect(this); }

private:
    void readFrom(QTcpSocket* socket) {
        QByteArray& buffer = buffers_[socket];
        buffer += socket->readAll();
        const HttpRead read = readHttpRequest(buffer, maxHeader_, maxBody_);
        if (read.state == HttpRead::State::incomplete) return;
        buffers_.remove(socket);
        answer_(socket, read);
    }

    qsizetype maxHeader_;
    qsizetype maxBody_;
    Answer answer_;
    QHash<QTcpSocket*, QByteArray> buffers_;
};

// The head of an answer of `length` bytes after which the connection closes.
inline QByteArray httpHead(int status, const QByteArray& reason, const QByteArray& contentType, qsizetype length) {
    return "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason + "\r\nContent-Type: " + contentType +
           "\r\nContent-Length: " + QByteArray::number(length) + "\r\nConnection: close\r\n\r\n";
}

}  // namespace murmelo::standin
