#pragma once
// The little of HTTP/1.1 the metrics endpoint needs: reading a request head
// and choosing the answer. Kept strict and small: anything unexpected gets a
// 4xx answer and the connection is closed.
#include <QByteArray>

namespace httprequest {

inline constexpr int maxHeadBytes = 8192;

struct Head {
    int status = 0;           // 0: understood; else the error status to answer with
    QByteArray method;
    QByteArray path;          // the target without its query
    bool keepAlive = false;   // the client keeps the connection for another request
};

// Reads a request head: the request line and the header lines, joined by
// CR LF, without the CR LF CR LF that ends the head.
Head parse(const QByteArray &head);

struct Response {
    int status = 200;
    QByteArray contentType;
    QByteArray body;
    bool close = false;
};

// The answer to a request: /metrics (the exposition), /-/healthy, or an
// error. HEAD gets the headers of GET without the body.
Response answer(const Head &head, const QByteArray &metrics);

// The bytes to send: status line, headers and, unless `headOnly`, the body.
QByteArray serialize(const Response &response, bool headOnly);
// The status line and headers alone, blank line included: sent apart from
// the body, the body stays shared with every other connection sent it.
QByteArray statusAndHeaders(const Response &response);

}
