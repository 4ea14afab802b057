/*
 * Parses a request head into a Head that holds either a method and a path without its query, or an
 * error status. It then maps the Head to a Response and writes that response's status line and
 * headers. parse refuses with 400, 413, 431 or 505 anything outside a small strict subset. answer
 * turns a refused head into an error response that always closes, and serves only /metrics and
 * /-/healthy.
 */
#include "agent/httprequest.h"

#include <QList>

namespace httprequest {

namespace {

bool isToken(const QByteArray &text)
{
    if (text.isEmpty())
        return false;
    // Only token characters are allowed, so a space, a colon or a control byte fails.
    for (const char c : text)
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')
              || QByteArray("!#$%&'*+-.^_`|~").contains(c)))
            return false;
    return true;
}

QByteArray reason(int status)
{
    switch (status) {
    case 200: return "OK";
    case 400: return "Bad Request";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 408: return "Request Timeout";
    case 413: return "Content Too Large";
    case 431: return "Request Header Fields Too Large";
    case 505: return "HTTP Version Not Supported";
    }
    // Statuses not listed here get a generic reason, still shown with their number.
    return "Error";
}

Head refused(int status)
{
    Head head;
    head.status = status;
    return head;
}

}

Head parse(const QByteArray &text)
{
    // A head longer than maxHeadBytes is refused before it is split.
    if (text.size() > maxHeadBytes)
        return refused(431);
    QList<QByteArray> lines;
    // Splits on CR LF only, and the last piece runs to the end. "a\r\nb" gives "a" and "b"; an
    // empty text gives one empty line, which fails the request-line check.
    for (qsizetype from = 0;;) {
        const qsizetype end = text.indexOf("\r\n", from);
        lines.append(text.mid(from, end < 0 ? -1 : end - from));
        if (end < 0)
            break;
        from = end + 2;
    }
    // A lone CR or LF inside a line is no line end here.
    for (const QByteArray &line : std::as_const(lines))
        if (line.contains('\r') || line.contains('\n'))
            return refused(400);

    // The three parts must be separated by exactly one space each. "GET  /metrics HTTP/1.1" with
    // two spaces gives four words and is refused.
    const QList<QByteArray> words = lines.first().split(' ');
    if (words.size() != 3 || !isToken(words.at(0)) || !words.at(1).startsWith('/'))
        return refused(400);
    const QByteArray &version = words.at(2);
    if (version != "HTTP/1.1" && version != "HTTP/1.0")
        return version.startsWith("HTTP/") ? refused(505) : refused(400);

    Head head;
    head.method = words.at(0);
    // The query is cut off, so "/metrics?x=1" is served as "/metrics".
    head.path = words.at(1).left(words.at(1).indexOf('?') < 0 ? words.at(1).size()
                                                                : words.at(1).indexOf('?'));
    // HTTP/1.1 keeps the connection by default and HTTP/1.0 closes it. A Connection header
    // overrides this, and its last close or keep-alive option wins.
    bool keepAlive = version == "HTTP/1.1";
    bool host = false;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray &line = lines.at(i);
        const qsizetype colon = line.indexOf(':');
        // No blank before the colon, and no folded continuation lines.
        if (colon <= 0 || !isToken(line.left(colon)))
            return refused(400);
        const QByteArray name = line.left(colon).toLower();
        // Names and values are lowercased, so "Content-Length: 0" and "connection: Close" both
        // match.
        const QByteArray value = line.mid(colon + 1).trimmed().toLower();
        if (name == "host") {
            if (host)
                return refused(400);
            host = true;
        } else if (name == "transfer-encoding") {
            return refused(400);   // no request here has a body
        } else if (name == "content-length") {
            // Any declared body length other than "0" is refused, even "00".
            if (value != "0")
                return refused(413);
        } else if (name == "connection") {
            for (const QByteArray &option : value.split(',')) {
                if (option.trimmed() == "close")
                    keepAlive = false;
                else if (option.trimmed() == "keep-alive")
                    keepAlive = true;
            }
        }
    }
    // HTTP/1.1 needs exactly one Host header. A second one is refused above, and a missing one is
    // refused here.
    if (version == "HTTP/1.1" && !host)
        return refused(400);
    head.keepAlive = keepAlive;
    return head;
}

Response answer(const Head &head, const QByteArray &metrics)
{
    Response response;
    response.contentType = "text/plain; charset=utf-8";
    response.close = !head.keepAlive;
    if (head.status != 0) {
        response.status = head.status;
        response.body = reason(head.status) + '\n';
        // Error answers always close, whatever keepAlive said.
        response.close = true;
        return response;
    }
    const bool known = head.path == "/metrics" || head.path == "/-/healthy";
    // Other methods get 405 with an Allow header on a known path, and 404 on an unknown one.
    if (known && head.method != "GET" && head.method != "HEAD") {
        response.status = 405;
        response.body = reason(405) + '\n';
        return response;
    }
    if (head.path == "/metrics") {
        response.contentType = "text/plain; version=0.0.4; charset=utf-8";
        response.body = metrics;
    } else if (head.path == "/-/healthy") {
        response.body = "Sentello agent is Healthy.\n";
    } else {
        response.status = 404;
        response.body = reason(404) + '\n';
    }
    return response;
}

QByteArray serialize(const Response &response, bool headOnly)
{
    return headOnly ? statusAndHeaders(response) : statusAndHeaders(response) + response.body;
}

QByteArray statusAndHeaders(const Response &response)
{
    // Content-Length is counted from the body even when serialize leaves the body out for HEAD, so
    // HEAD reports the same length as GET.
    QByteArray out = "HTTP/1.1 " + QByteArray::number(response.status) + ' ' + reason(response.status)
        + "\r\n";
    out += "Content-Type: " + response.contentType + "\r\n";
    out += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
    if (response.status == 405)
        out += "Allow: GET, HEAD\r\n";
    out += "Cache-Control: no-store\r\n";
    out += response.close ? "Connection: close\r\n" : "Connection: keep-alive\r\n";
    out += "\r\n";
    return out;
}

}
