/*
 * Runs one QHostInfo reverse lookup per IPv4 or IPv6 address and keeps the names by index. An idle
 * timer, restarted at each answer, ends the batch once answers stop coming. finish() aborts what
 * is still out and calls the callback once. A new lookUp() aborts the previous batch first, and
 * the old callback is replaced without being called.
 */
#include "import/reversenames.h"

#include "icmp/address.h"

#include <QHostInfo>
#include <QObject>
#include <QSet>
#include <QTimer>

namespace {

class SystemReverseNames final : public QObject, public ReverseNames {
public:
    explicit SystemReverseNames(int idleMs) : idleMs_(idleMs)
    {
        idle_.setSingleShot(true);
        QObject::connect(&idle_, &QTimer::timeout, this, [this] { finish(); });
    }
    ~SystemReverseNames() override { abortAll(); }

    void lookUp(const QStringList &addresses, Done done) override
    {
        abortAll();
        done_ = std::move(done);
        names_ = QStringList(addresses.size(), QString());
        for (qsizetype i = 0; i < addresses.size(); ++i) {
            const QString address = addresses.at(i);
            // A name needs no reverse lookup, and has no PTR of its own: the
            // same rule as the probe's tells them apart ("0b1" is a name).
            const probeaddress::AddressKind kind = probeaddress::kindOf(address);
            if (kind != probeaddress::AddressKind::IPv4 && kind != probeaddress::AddressKind::IPv6)
                continue;
            // The answer checks its own id: an answer to an aborted lookup, or one after finish(),
            // finds its id gone and is ignored.
            const int id = QHostInfo::lookupHost(address, this, [this, i, address](const QHostInfo &info) {
                if (!waiting_.remove(info.lookupId()))
                    return;
                // A resolver that gives the address back gives no name.
                if (info.error() == QHostInfo::NoError && info.hostName() != address)
                    names_[i] = info.hostName();
                idle_.start(idleMs_);
                if (waiting_.isEmpty())
                    finish();
            });
            waiting_.insert(id);
        }
        if (waiting_.isEmpty())
            QTimer::singleShot(0, this, [this] { finish(); });
        else
            idle_.start(idleMs_);
    }

private:
    void abortAll()
    {
        for (const int id : std::as_const(waiting_))
            QHostInfo::abortHostLookup(id);
        waiting_.clear();
        idle_.stop();
    }
    void finish()
    {
        abortAll();
        if (Done done = std::exchange(done_, nullptr))
            done(names_);
    }

    const int idleMs_;
    QTimer idle_;
    QSet<int> waiting_;
    QStringList names_;
    Done done_;
};

}

std::unique_ptr<ReverseNames> makeSystemReverseNames(int idleMs)
{
    return std::make_unique<SystemReverseNames>(idleMs);
}
