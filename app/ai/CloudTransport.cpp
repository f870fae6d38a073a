#include "ai/CloudTransport.h"

#include "base/Localization.h"

#include <QElapsedTimer>
#include <QIODevice>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslConfiguration>
#include <QTimer>
#include <cstring>
#include <memory>

namespace murmelo {
namespace {

// The request body, readable once. Qt sends a request again on a fresh connection when the
// first closes before any answer, which suits a GET but not a request the server may already
// have acted on (the user's text, a meeting's transcript, billed twice). A body that cannot
// be rewound cannot be sent again: Qt ends the reply with an error instead.
class OnceBody : public QIODevice {
public:
    OnceBody(QByteArray bytes, QObject* parent) : QIODevice(parent), bytes_(std::move(bytes)) {
        open(QIODevice::ReadOnly);
        // Qt reads a sequential body as it announces itself; all of it is here already.
        QMetaObject::invokeMethod(this, [this] { emit readyRead(); emit readChannelFinished(); }, Qt::QueuedConnection);
    }
    bool atEnd() const override { return done_ == bytes_.size() && QIODevice::bytesAvailable() == 0; }
    bool isSequential() const override { return true; }
    bool reset() override { return false; }
    qint64 bytesAvailable() const override { return bytes_.size() - done_ + QIODevice::bytesAvailable(); }
    qint64 size() const override { return bytes_.size(); }

protected:
    qint64 readData(char* data, qint64 max) override {
        const qint64 n = std::min<qint64>(max, bytes_.size() - done_);
        std::memcpy(data, bytes_.constData() + done_, size_t(n));
        done_ += n;
        return n;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    QByteArray bytes_;
    qint64 done_ = 0;
};

QString tooLargeText(qint64 limit) {
    return L(QStringLiteral("cloud.error.tooLarge"), QStringLiteral("ответ больше %1$@ МБ — не принят"),
             {QString::number(double(limit) / (1024 * 1024), 'g', 3)});
}

}  // namespace

// Qt's own words name its error codes vaguely (a connection the server closed without a word
// reads "Unknown error", translated or not): what happened is said here.
QString CloudTransport::networkErrorText(int error, const QString& qtText) {
    using E = QNetworkReply::NetworkError;
    switch (E(error)) {
    case E::RemoteHostClosedError:
    // Qt would send the request again on a new connection, which a body read once refuses.
    case E::ContentReSendError:
        return L(QStringLiteral("cloud.error.closed"), QStringLiteral("сервер закрыл соединение, не прислав ответа"));
    case E::ConnectionRefusedError:
        return L(QStringLiteral("cloud.error.refused"), QStringLiteral("сервер не принимает соединения"));
    case E::HostNotFoundError:
        return L(QStringLiteral("cloud.error.hostNotFound"),
                 QStringLiteral("адрес сервера не найден — проверьте подключение к интернету"));
    case E::TemporaryNetworkFailureError:
    case E::NetworkSessionFailedError:
        return L(QStringLiteral("cloud.error.offline"), QStringLiteral("нет подключения к сети"));
    case E::SslHandshakeFailedError:
        return L(QStringLiteral("cloud.error.tls"), QStringLiteral("не удалось установить защищённое соединение"));
    case E::ProxyConnectionRefusedError:
    case E::ProxyConnectionClosedError:
    case E::ProxyNotFoundError:
    case E::ProxyTimeoutError:
    case E::ProxyAuthenticationRequiredError:
        return L(QStringLiteral("cloud.error.proxy"), QStringLiteral("прокси-сервер не пропускает запрос"));
    default:
        return L(QStringLiteral("cloud.error.other"), QStringLiteral("сбой соединения (код %1$@: %2$@)"),
                 {QString::number(error), qtText});
    }
}

CloudTransport::CloudTransport(QObject* parent) : QObject(parent) {
    network_.setCookieJar(nullptr);
}

CloudTask::CloudTask(QNetworkReply* reply, std::shared_ptr<bool> cancelled)
    : reply_(reply), cancelled_(std::move(cancelled)) {}

void CloudTask::cancel() {
    if (!reply_ || reply_->isFinished()) return;
    *cancelled_ = true;
    reply_->abort();
}

CloudTask CloudTransport::send(const AIRequest& request, const QByteArray& body, std::function<void(CloudResponse)> done) {
    if (request.header("Authorization") && request.url.scheme() != QLatin1String("https") &&
        !AIProvider::isLoopbackHost(request.url.host())) {
        CloudResponse refused;
        refused.failure = CloudResponse::Failure::refused;
        refused.errorText = L(QStringLiteral("cloud.error.insecure"), QStringLiteral("ключ не уходит по незашифрованному адресу"));
        done(refused);
        return {};
    }
    QNetworkRequest r(request.url);
    for (const auto& [name, value] : request.headers) r.setRawHeader(name, value);
    r.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    r.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    r.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    r.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    r.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    r.setTransferTimeout(int(request.idleTimeoutSeconds * 1000));
    if (!extra_.isEmpty() && request.url.scheme() == QLatin1String("https")) {
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.addCaCertificates(extra_);
        r.setSslConfiguration(tls);
    }

    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    QNetworkReply* reply = nullptr;
    if (request.method == "GET" || request.method == "HEAD" || body.isEmpty()) {
        reply = network_.sendCustomRequest(r, request.method, body);
    } else {
        // The declared length lets Qt stream the body instead of copying it to a buffer of its
        // own, which it could rewind.
        r.setHeader(QNetworkRequest::ContentLengthHeader, body.size());
        r.setAttribute(QNetworkRequest::DoNotBufferUploadDataAttribute, true);
        auto* once = new OnceBody(body, nullptr);
        reply = network_.sendCustomRequest(r, request.method, once);
        once->setParent(reply);
    }
    auto pastDeadline = std::make_shared<bool>(false);
    auto cancelled = std::make_shared<bool>(false);
    // The body is taken as it arrives, so that one past the bound is cut off there.
    auto received = std::make_shared<QByteArray>();
    auto tooLarge = std::make_shared<bool>(false);
    const qint64 limit = request.maxReplyBytes;
    const auto refuse = [reply, tooLarge] {
        *tooLarge = true;
        reply->abort();
    };
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, limit, refuse] {
        const QVariant declared = reply->header(QNetworkRequest::ContentLengthHeader);
        if (declared.isValid() && declared.toLongLong() > limit) refuse();
    });
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [reply, received, limit, refuse, tooLarge] {
        if (*tooLarge) return;
        *received += reply->read(limit + 1 - received->size());
        if (received->size() > limit) refuse();
    });
    auto* deadline = new QTimer(reply);
    deadline->setSingleShot(true);
    QObject::connect(deadline, &QTimer::timeout, reply, [reply, pastDeadline] {
        *pastDeadline = true;
        reply->abort();
    });
    deadline->start(int(request.deadlineSeconds * 1000));
    QObject::connect(reply, &QNetworkReply::finished, this, [reply, clock, pastDeadline, cancelled, received, tooLarge, limit, done] {
        reply->deleteLater();
        CloudResponse response;
        response.elapsedMs = clock->elapsed();
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        const bool redirectLeft = status.isValid() && status.toInt() >= 300 && status.toInt() < 400;
        if (*tooLarge) {
            response.failure = CloudResponse::Failure::tooLarge;
            response.errorText = tooLargeText(limit);
        } else if (*cancelled) {
            response.failure = CloudResponse::Failure::cancelled;
            response.errorText = L(QStringLiteral("cloud.error.cancelled"), QStringLiteral("запрос отменён"));
        } else if (*pastDeadline || reply->error() == QNetworkReply::OperationCanceledError ||
            reply->error() == QNetworkReply::TimeoutError) {
            response.failure = CloudResponse::Failure::timedOut;
            response.errorText = L(QStringLiteral("cloud.error.timedOut"), QStringLiteral("время ожидания вышло"));
        } else if (redirectLeft) {
            // A redirect to another origin is not followed: the key stays with the first host.
            response.failure = CloudResponse::Failure::network;
            response.status = status.toInt();
            response.errorText =
                L(QStringLiteral("cloud.error.redirect"), QStringLiteral("перенаправление на другой адрес не выполнено"));
        } else if (status.isValid()) {
            QByteArray body = std::move(*received);
            body += reply->read(limit + 1 - body.size());
            if (body.size() > limit) {
                response.failure = CloudResponse::Failure::tooLarge;
                response.errorText = tooLargeText(limit);
            } else {
                response.status = status.toInt();
                response.body = std::move(body);
            }
        } else {
            response.failure = CloudResponse::Failure::network;
            response.errorText = networkErrorText(reply->error(), reply->errorString());
        }
        done(response);
    });
    return CloudTask(reply, cancelled);
}

}  // namespace murmelo
