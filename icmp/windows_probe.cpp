// The Probe seam on Windows: the ICMP library probe, with the address in the
// system's ANSI code page. The library call blocks, so the requests of a
// batch go one at a time, each from its own turn of the event loop.
#include "icmp/address.h"
#include "icmp/probe.h"
#include "icmp/windows_echo.h"

#include <QElapsedTimer>
#include <algorithm>
#include <QPointer>
#include <QTimer>

namespace {

QString resultOf(const QString &address)
{
    // The same rule as every other probe: what is not an address, or is
    // 0.0.0.0, "::" or IPv6 multicast, is sent nothing (inet_addr would take
    // "0.0.0.0" and "10.1").
    const std::optional<echoaddr::Destination> destination = probeaddress::destinationOf(address);
    if (!destination)
        return probe::erreur;
    winprobe::EchoResult echoed;
    if (destination->family == echoaddr::Family::IPv6) {
        unsigned char bytes[16];
        std::copy(destination->bytes.begin(), destination->bytes.end(), bytes);
        echoed = winprobe::ping_ip6(bytes, destination->scopeId);
        // A system without IPv6 has no ICMPv6 handle: that machine cannot be
        // reached, while IPv4 ones still can.
        if (echoed == winprobe::EchoResult::NoHandle)
            return probe::erreur;
    } else {
        const QByteArray text = probeaddress::dottedQuad(echoaddr::ipv4Of(*destination)).toLatin1();
        echoed = winprobe::ping_ip(text.constData());
    }
    switch (echoed) {
    case winprobe::EchoResult::Ok: return probe::ok;
    case winprobe::EchoResult::Erreur: return probe::erreur;
    case winprobe::EchoResult::NoHandle: break;
    }
    return {};
}

class WindowsBatch final : public QObject, public ProbeBatch {
public:
    WindowsBatch(const QStringList &addresses, Probe::Done done)
        : addresses_(addresses), done_(std::move(done))
    {
        QTimer::singleShot(0, this, [this] { next(); });
    }

private:
    void next()
    {
        if (index_ >= addresses_.size())
            return;
        const int index = index_++;
        QElapsedTimer timer;
        timer.start();
        const QString result = resultOf(addresses_.at(index));
        const ProbeResult probed{result, quint32(timer.elapsed())};
        const QPointer<WindowsBatch> alive(this);
        // Held here: the receiver may end this batch from inside.
        const Probe::Done done = done_;
        done(index, probed);
        if (alive)
            QTimer::singleShot(0, this, [this] { next(); });
    }

    QStringList addresses_;
    Probe::Done done_;
    int index_ = 0;
};

class WindowsProbe final : public Probe {
public:
    std::unique_ptr<ProbeBatch> start(const QStringList &addresses, Done done) override
    {
        return std::make_unique<WindowsBatch>(addresses, std::move(done));
    }
};

}

std::unique_ptr<Probe> makeSystemProbe(EchoHandles)
{
    return std::make_unique<WindowsProbe>();
}
