/*
 * Serves canned HTTP responses, taking one request from each connection. An accepted socket gets
 * an entry in buffers_; readRequest fills it until the request is whole, erases it, counts the
 * path and calls answer, which looks up the route and writes at once, after a delay or not at all.
 * A socket that is left open on purpose stays in stalled_ until it disconnects. All of this runs
 * on signals and timers, so the thread's event loop has to turn for a request to be served.
 */
#include "HttpServer.h"

#include <QHostAddress>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>

namespace {

// A client that sends more than this without ending its headers is not one
// of ours.
constexpr qsizetype largestHead = 64 * 1024;

QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200: return "OK";
    case 204: return "No Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 307: return "Temporary Redirect";
    case 308: return "Permanent Redirect";
    case 400: return "Bad Request";
    case 404: return "Not Found";
    case 500: return "Internal Server Error";
    case 503: return "Service Unavailable";
    default: return "Status";
    }
}

bool hasHeader(const HttpServer::Response &response, const QByteArray &name)
{
    for (const auto &[key, value] : response.headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

HttpServer::Response notFound()
{
    HttpServer::Response response = HttpServer::page("Not Found", "<p>No such page.</p>");
    response.status = 404;
    return response;
}

} // namespace

HttpServer::Response HttpServer::page(const QString &title, const QString &bodyHtml)
{
    QString html = "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\">";
    if (!title.isEmpty())
        html += "<title>" + title.toHtmlEscaped() + "</title>";
    html += "</head><body>" + bodyHtml + "</body></html>\n";
    Response response;
    response.headers = {{"Content-Type", "text/html; charset=utf-8"}};
    response.body = html.toUtf8();
    return response;
}

HttpServer::Response HttpServer::redirect(const QString &location, int status)
{
    Response response;
    response.status = status;
    response.headers = {{"Location", location.toUtf8()}};
    return response;
}

HttpServer::Response HttpServer::neverAnswer()
{
    Response response;
    response.behaviour = Behaviour::NeverAnswer;
    return response;
}

HttpServer::Response HttpServer::headersThenStall(const QByteArray &bodySoFar)
{
    Response response;
    response.headers = {{"Content-Type", "text/html; charset=utf-8"}};
    response.body = bodySoFar;
    response.behaviour = Behaviour::HeadersThenStall;
    return response;
}

HttpServer::HttpServer(QObject *parent) : QObject(parent)
{
    connect(&server_, &QTcpServer::newConnection, this, &HttpServer::accept);
}

HttpServer::~HttpServer()
{
    // The sockets are children of server_, which is destroyed after buffers_ and stalled_. Cutting
    // their signals first keeps the disconnected handler from running on members that are going or
    // gone.
    const QList<QTcpSocket *> sockets = server_.findChildren<QTcpSocket *>();
    for (QTcpSocket *socket : sockets) {
        socket->disconnect(this);
        socket->abort();
    }
}

bool HttpServer::listen()
{
    return server_.isListening() || server_.listen(QHostAddress::LocalHost, 0);
}

quint16 HttpServer::port() const
{
    return server_.serverPort();
}

QString HttpServer::url(const QString &path) const
{
    return "http://127.0.0.1:" + QString::number(port()) + path;
}

// The path has to be given as readRequest works it out, percent-decoded and without the query: a
// request for "/a%20b?x=1" is served by the route "/a b".
void HttpServer::setRoute(const QString &path, const Response &response)
{
    routes_.insert(path, response);
}

int HttpServer::requestCount(const QString &path) const
{
    return counts_.value(path);
}

int HttpServer::totalRequestCount() const
{
    int total = 0;
    for (int count : counts_)
        total += count;
    return total;
}

// The latest requests are kept, so lastRequest still answers after this.
void HttpServer::clearCounts()
{
    counts_.clear();
}

QByteArray HttpServer::lastRequest(const QString &path) const
{
    return lastRequests_.value(path);
}

int HttpServer::stalledConnectionCount() const
{
    return int(stalled_.size());
}

void HttpServer::accept()
{
    while (QTcpSocket *socket = server_.nextPendingConnection()) {
        // The entry has to exist before the first read: readRequest takes a socket without one as
        // already served and drops its data.
        buffers_.insert(socket, {});
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { readRequest(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            buffers_.remove(socket);
            stalled_.remove(socket);
            socket->deleteLater();
        });
        // Data may have come with the connection itself.
        if (socket->bytesAvailable() > 0)
            readRequest(socket);
    }
}

void HttpServer::readRequest(QTcpSocket *socket)
{
    const auto buffer = buffers_.find(socket);
    if (buffer == buffers_.end()) {
        // The request has been taken; whatever else the client sends is read
        // and dropped.
        socket->readAll();
        return;
    }
    buffer->append(socket->readAll());
    const qsizetype headEnd = buffer->indexOf("\r\n\r\n");
    if (headEnd < 0) {
        if (buffer->size() > largestHead) {
            // abort() can emit disconnected at once, and that handler removes the entry by its
            // key, so the iterator is used up first.
            buffers_.erase(buffer);
            socket->abort();
        }
        return;
    }
    const QByteArray requestHead = buffer->left(headEnd);
    const QList<QByteArray> lines = requestHead.split('\n');
    qsizetype contentLength = 0;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon > 0 && line.left(colon).trimmed().compare("Content-Length", Qt::CaseInsensitive) == 0)
            contentLength = line.mid(colon + 1).trimmed().toLongLong();
    }
    // The 4 is the blank line that ends the head. With headEnd at 60 and a Content-Length of 5,
    // the request is whole at 69 bytes. A missing or unreadable length counts as 0.
    if (buffer->size() < headEnd + 4 + contentLength)
        return;
    // requestHead and lines hold their own data and outlive the entry. From here on its absence
    // marks the request as taken.
    buffers_.erase(buffer);

    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    const QString target = QString::fromLatin1(requestLine.value(1));
    QString path = QUrl(target).path();
    if (path.isEmpty())
        path = "/";
    ++counts_[path];
    lastRequests_.insert(path, requestHead);
    // The count is already raised, and the route is looked up only afterwards, so a directly
    // connected slot can still set the route for this very request.
    emit requested(path);
    answer(socket, path);
}

void HttpServer::answer(QTcpSocket *socket, const QString &path)
{
    const Response response = routes_.value(path, notFound());
    if (response.behaviour == Behaviour::NeverAnswer) {
        stalled_.insert(socket);
        return;
    }
    // The response is copied into the closure, so a later setRoute does not alter an answer that
    // is waiting out its delay.
    auto write = [this, socket, response] {
        if (socket->state() != QAbstractSocket::ConnectedState)
            return;
        const bool finishes = response.behaviour == Behaviour::Answer;
        socket->write(head(response, finishes) + response.body);
        if (finishes)
            socket->disconnectFromHost();
        else
            stalled_.insert(socket);
    };
    // With the socket as its context, the timer's call is dropped if the socket is deleted first.
    if (response.delay.count() > 0)
        QTimer::singleShot(response.delay, socket, write);
    else
        write();
}

QByteArray HttpServer::head(const Response &response, bool announceLength)
{
    QByteArray text = "HTTP/1.1 " + QByteArray::number(response.status) + ' ' + reasonPhrase(response.status)
                      + "\r\n";
    for (const auto &[name, value] : response.headers)
        text += name + ": " + value + "\r\n";
    // A stalling answer gets no length from here, so the client cannot tell that the body is over
    // and keeps waiting. A length set by the route is kept and not doubled.
    if (announceLength && !hasHeader(response, "Content-Length"))
        text += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
    // Every visit of a page is to reach the server, so that it can be counted.
    if (!hasHeader(response, "Cache-Control"))
        text += "Cache-Control: no-store\r\n";
    text += "Connection: close\r\n\r\n";
    return text;
}
