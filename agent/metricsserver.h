#pragma once
// Serves GET /metrics and GET /-/healthy over HTTP/1.1 from the event loop.
// A few connections at a time, a bounded request head, and connections that
// say nothing for a while are closed: a stray client cannot hold the agent.
#include <QHostAddress>
#include <QObject>
#include <QTcpServer>
#include <functional>
#include <optional>

class MetricsServer : public QObject {
    Q_OBJECT
public:
    static constexpr int maxConnections = 16;
    static constexpr int idleMs = 15000;

    explicit MetricsServer(std::function<QByteArray()> metrics, QObject *parent = nullptr);

    // An error is the text to show.
    std::optional<QString> listen(const QHostAddress &address, quint16 port);
    quint16 port() const { return server_.serverPort(); }

private:
    void acceptAll();

    std::function<QByteArray()> metrics_;
    QTcpServer server_;
    int open_ = 0;
};
