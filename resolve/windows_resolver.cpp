// The resolver on Windows: the system's GetAddrInfoW, which reads the hosts
// file and the DNS settings of the machine and sorts by RFC 6724. It
// blocks, so lookups run on a small pool of threads of their own; the
// deadline is kept here, and an answer that comes after it is dropped. The
// system gives no time to live: the cache's minimum applies.
#include "resolve/resolvingprobe.h"

#include <QHash>
#include <QMetaObject>
#include <QPointer>
#include <QThreadPool>
#include <QTimer>
#include <winsock2.h>
#include <ws2tcpip.h>

namespace {

Lookup lookUpNow(const QString &name)
{
    ADDRINFOW hints{};
    hints.ai_family = AF_UNSPEC;
    ADDRINFOW *result = nullptr;
    const std::wstring wide = name.toStdWString();
    const int status = GetAddrInfoW(wide.c_str(), nullptr, &hints, &result);
    if (status != 0) {
        switch (status) {
        case WSAHOST_NOT_FOUND:
        case WSANO_DATA:
            return {Lookup::Outcome::NoSuchName, {}, 0};
        default:
            return {Lookup::Outcome::NoAnswer, {}, 0};
        }
    }
    Lookup lookup{Lookup::Outcome::NoSuchName, {}, 0};
    for (const ADDRINFOW *node = result; node; node = node->ai_next) {
        wchar_t text[INET6_ADDRSTRLEN + 16] = {};
        DWORD length = DWORD(std::size(text));
        if ((node->ai_family != AF_INET && node->ai_family != AF_INET6)
            || WSAAddressToStringW(node->ai_addr, DWORD(node->ai_addrlen), nullptr, text, &length) != 0)
            continue;
        lookup = {Lookup::Outcome::Found, QString::fromWCharArray(text), 0};
        break;
    }
    FreeAddrInfoW(result);
    return lookup;
}

class WindowsResolver final : public Resolver {
public:
    WindowsResolver()
    {
        WSADATA data;
        WSAStartup(MAKEWORD(2, 2), &data);
        pool_.setMaxThreadCount(16);
    }
    ~WindowsResolver() override
    {
        waiting_.clear();
        pool_.waitForDone();
        WSACleanup();
    }

    void lookUp(const QString &name, Done done) override
    {
        const quint64 id = nextId_++;
        waiting_.insert(id, std::move(done));
        QPointer<QObject> receiver(&receiver_);
        pool_.start([this, receiver, id, name] {
            // The lookup's time runs from when a thread takes it, not from
            // the request: names waiting for a thread get all of it.
            QMetaObject::invokeMethod(
                &receiver_,
                [this, id] { QTimer::singleShot(timeoutMs, &receiver_, [this, id] { finish(id, Lookup{}); }); },
                Qt::QueuedConnection);
            const Lookup lookup = lookUpNow(name);
            QMetaObject::invokeMethod(&receiver_, [this, id, lookup] { finish(id, lookup); },
                                      Qt::QueuedConnection);
        });
    }

private:
    void finish(quint64 id, const Lookup &lookup)
    {
        const Done done = waiting_.take(id);
        if (done)
            done(lookup);
    }

    QObject receiver_;
    QThreadPool pool_;
    quint64 nextId_ = 1;
    QHash<quint64, Done> waiting_;
};

}

std::unique_ptr<Resolver> makeSystemResolver()
{
    return std::make_unique<WindowsResolver>();
}
