#pragma once

#include <QByteArray>
#include <QList>
#include <QPointer>
#include <QSslCertificate>
#include <QSslServer>
#include <QTcpSocket>
#include <QUrl>

#include <functional>
#include <initializer_list>
#include <utility>
#include <vector>

namespace pellora::test {

// The certificate of tests/support/feed-server.crt, for 127.0.0.1, valid until 2125.
QSslCertificate feedServerCertificate();

// A feed listing the releases given as (version, short version) pairs, each with a page and notes.
QByteArray feedOf(std::initializer_list<std::pair<const char*, const char*>> releases);

// An HTTPS server on 127.0.0.1 with that certificate. It answers each request with what
// `respond` gives for the request's target, then closes the connection.
class FeedServer {
public:
    struct Response {
        QByteArray status = "200 OK";
        QByteArray body = {};
        QByteArray headers = {};    // extra header lines, each ending in "\r\n"
        bool contentLength = true;  // else the body ends when the connection does
        bool hold = false;          // kept until release()
    };

    FeedServer();

    bool listening() const { return listening_; }
    QUrl url(const QString& pathAndQuery) const;
    // The request targets received ("/feed.xml?a=b"), in order.
    const QList<QByteArray>& targets() const { return targets_; }
    // Sends the responses held so far.
    void release();

    std::function<Response(const QByteArray& target)> respond = [](const QByteArray&) {
        return Response{};
    };

private:
    void accept();
    static void send(QTcpSocket* socket, const Response& response);

    QSslServer server_;
    bool listening_ = false;
    QList<QByteArray> targets_;
    std::vector<std::pair<QPointer<QTcpSocket>, Response>> held_;
};

}  // namespace pellora::test
