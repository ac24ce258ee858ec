/*
 * Serves canned replies over HTTPS on a local port and builds the feeds to put in them. Each
 * connection gathers bytes until the request's headers are complete, records the target, asks
 * `respond` for the reply, and then sends it or holds it until release(). Everything runs on the
 * event loop, so the test must keep it turning.
 */
#include "support/FeedServer.h"

#include <QFile>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslSocket>

#include <memory>

namespace pellora::test {

namespace {

QByteArray supportFile(const char* name) {
    // The path is fixed at build time from the source folder. A file that cannot be opened gives
    // empty bytes.
    QFile file(QStringLiteral(PELLORA_SOURCE_DIR "/tests/support/") + QLatin1String(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace

QSslCertificate feedServerCertificate() {
    return QSslCertificate(supportFile("feed-server.crt"), QSsl::Pem);
}

QByteArray feedOf(std::initializer_list<std::pair<const char*, const char*>> releases) {
    QByteArray feed =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
        "<rss version=\"2.0\" xmlns:pl=\"https://ostrel.com/xmlns/pellora-updates\">"
        "<channel><title>Pellora</title>";
    // Both strings enter the XML unescaped, so they must not contain characters such as & or <. An
    // empty list gives a valid channel without items.
    for (const auto& [version, shortVersion] : releases) {
        feed += QByteArray("<item><title>Pellora ") + shortVersion + "</title>" +
                "<link>https://example.com/releases/" + shortVersion + "</link>" +
                "<description>Notes of " + shortVersion + "</description>" + "<pl:version>" +
                version + "</pl:version><pl:shortVersionString>" + shortVersion +
                "</pl:shortVersionString></item>";
    }
    return feed + "</channel></rss>";
}

FeedServer::FeedServer() {
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setLocalCertificate(feedServerCertificate());
    configuration.setPrivateKey(QSslKey(supportFile("feed-server.key"), QSsl::Ec, QSsl::Pem));
    // Clients are not asked for a certificate of their own.
    configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
    server_.setSslConfiguration(configuration);
    QObject::connect(&server_, &QTcpServer::pendingConnectionAvailable, &server_,
                     [this] { accept(); });
    // Port 0 lets the system choose a free one, which url() reads back.
    listening_ = server_.listen(QHostAddress::LocalHost, 0);
}

QUrl FeedServer::url(const QString& pathAndQuery) const {
    // The path is filled in last, so percent escapes in it are not taken for placeholders.
    return QUrl(
        QStringLiteral("https://127.0.0.1:%1%2").arg(server_.serverPort()).arg(pathAndQuery));
}

void FeedServer::release() {
    for (const auto& [socket, response] : held_) {
        // The pointer is null once the client has gone and its socket was deleted; that reply is
        // dropped.
        if (socket) {
            send(socket, response);
        }
    }
    held_.clear();
}

void FeedServer::accept() {
    while (QTcpSocket* socket = server_.nextPendingConnection()) {
        // Shared with the lambda, which keeps it alive across reads as long as the connection
        // exists.
        auto buffer = std::make_shared<QByteArray>();
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
            buffer->append(socket->readAll());
            // A request may arrive in pieces; the blank line marks the end of its headers.
            if (!buffer->contains("\r\n\r\n")) {
                return;
            }
            // "GET /feed.xml?a=b HTTP/1.1" gives "/feed.xml?a=b".
            const QByteArray target = buffer->left(buffer->indexOf("\r\n")).split(' ').value(1);
            buffer->clear();
            targets_.append(target);
            const Response response = respond(target);
            if (response.hold) {
                held_.push_back({socket, response});
            } else {
                send(socket, response);
            }
        });
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }
}

void FeedServer::send(QTcpSocket* socket, const Response& response) {
    QByteArray reply = "HTTP/1.1 " + response.status + "\r\nConnection: close\r\n";
    if (response.contentLength) {
        reply += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
    }
    // Each extra header ends its own line, so the "\r\n" added here forms the blank line before
    // the body.
    socket->write(reply + response.headers + "\r\n" + response.body);
    // Closes only after the pending bytes are written.
    socket->disconnectFromHost();
}

}  // namespace pellora::test
