#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QTcpServer>

#include <chrono>
#include <utility>

class QTcpSocket;

// A web server on the loopback interface, for tests that load real pages. Each
// route is a path with what the server does when it is asked for it; a path
// without a route gets "404 Not Found". Paths are matched and counted without
// their query. Every answer closes its connection.
class HttpServer : public QObject {
    Q_OBJECT

public:
    enum class Behaviour {
        // The status line, the headers and the body, once the delay is over.
        Answer,
        // Reads the request and never writes a byte; the connection stays open.
        NeverAnswer,
        // The status line, the headers and the body so far, once the delay is
        // over, and then nothing more; the connection stays open.
        HeadersThenStall,
    };

    struct Response {
        int status = 200;
        QList<std::pair<QByteArray, QByteArray>> headers;
        QByteArray body;
        std::chrono::milliseconds delay{0};
        Behaviour behaviour = Behaviour::Answer;
    };

    // A page of HTML; an empty title leaves the title element out.
    static Response page(const QString &title, const QString &bodyHtml = {});
    static Response redirect(const QString &location, int status = 302);
    static Response neverAnswer();
    // Announces an HTML page of unknown length, sends what of it is given and
    // stalls.
    static Response headersThenStall(const QByteArray &bodySoFar = {});

    explicit HttpServer(QObject *parent = nullptr);
    ~HttpServer() override;

    // Listens on 127.0.0.1, at a port that the system chooses.
    [[nodiscard]] bool listen();
    quint16 port() const;
    // "http://127.0.0.1:<port>" followed by the path.
    QString url(const QString &path) const;

    void setRoute(const QString &path, const Response &response);

    // Requests received since the server started or the counts were last
    // cleared, for one path or for all of them.
    int requestCount(const QString &path) const;
    int totalRequestCount() const;
    void clearCounts();
    // The request line and headers of the latest request for a path.
    QByteArray lastRequest(const QString &path) const;
    // Connections held open by a route that never finishes its answer.
    int stalledConnectionCount() const;

signals:
    void requested(const QString &path);

private:
    void accept();
    void readRequest(QTcpSocket *socket);
    void answer(QTcpSocket *socket, const QString &path);
    static QByteArray head(const Response &response, bool announceLength);

    QTcpServer server_;
    QHash<QString, Response> routes_;
    QHash<QString, int> counts_;
    QHash<QString, QByteArray> lastRequests_;
    QHash<QTcpSocket *, QByteArray> buffers_;
    QSet<QTcpSocket *> stalled_;
};
