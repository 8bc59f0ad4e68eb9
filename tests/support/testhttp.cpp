/*
 * Serves canned replies, one connection at a time, on a worker thread. run creates the server and
 * its sockets there, because Qt sockets belong to the thread that made them, and hands the port
 * back through a promise. While it serves, the two threads share only the atomic stop flag and
 * request counter.
 */
#include "support/testhttp.h"

#include <QByteArray>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <vector>

TestHttp::TestHttp(std::map<std::string, Route> routes, std::string content_type)
    : routes_(std::move(routes))
    , content_type_(std::move(content_type))
{
    std::promise<int> port;
    auto f = port.get_future();
    th_ = std::thread([this, p = std::move(port)]() mutable { run(p); });
    // Blocks until run has either listened or failed, so port() is settled when the constructor
    // returns.
    port_ = f.get();
}

TestHttp::~TestHttp()
{
    stop_ = true;
    th_.join();
}

void TestHttp::run(std::promise<int>& port)
{
    QTcpServer srv;
    if (!srv.listen(QHostAddress::LocalHost, 0)) {
        port.set_value(0);
        return;
    }
    port.set_value(srv.serverPort());
    std::vector<QTcpSocket*> held; // silent connections stay open until the server stops
    while (!stop_) {
        // The short wait bounds how long an idle server takes to notice stop_.
        if (!srv.waitForNewConnection(20))
            continue;
        QTcpSocket* s = srv.nextPendingConnection();
        QByteArray req;
        while (!req.contains("\r\n\r\n") && s->waitForReadyRead(2000))
            req += s->readAll();
        // Counted before the route is looked up, so 404s and silent routes count too.
        ++requests_;
        const QList<QByteArray> first = req.left(req.indexOf("\r\n")).split(' ');
        auto it = routes_.find(first.size() > 1 ? first[1].toStdString() : "");
        const Route r = it != routes_.end() ? it->second : Route { "404 Not Found", "<html>not here</html>" };
        if (r.status.empty()) {
            held.push_back(s);
            continue;
        }
        s->write("HTTP/1.1 " + QByteArray::fromStdString(r.status) + "\r\nContent-Type: "
            + QByteArray::fromStdString(content_type_) + "\r\nContent-Length: "
            + QByteArray::number(qsizetype(r.body.size())) + "\r\nConnection: close\r\n\r\n"
            + QByteArray::fromStdString(r.body));
        while (s->bytesToWrite() > 0 && s->waitForBytesWritten(2000)) { }
        s->disconnectFromHost();
        if (s->state() != QAbstractSocket::UnconnectedState)
            s->waitForDisconnected(2000);
        delete s;
    }
    for (QTcpSocket* s : held)
        delete s;
}

int closed_port()
{
    QTcpServer probe;
    // Port 0 lets the system pick a free port, which close() gives up again.
    probe.listen(QHostAddress::LocalHost, 0);
    const int port = probe.serverPort();
    probe.close();
    return port;
}
