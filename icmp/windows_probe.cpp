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

monitor::State stateOf(const QString &address)
{
    // The same rule as every other probe: what is not an address, or is
    // 0.0.0.0, "::" or IPv6 multicast, is sent nothing (inet_addr would take
    // "0.0.0.0" and "10.1").
    const std::optional<echoaddr::Destination> destination = probeaddress::destinationOf(address);
    if (!destination)
        return monitor::State::Down;
    winprobe::EchoResult echoed;
    if (destination->family == echoaddr::Family::IPv6) {
        unsigned char bytes[16];
        std::copy(destination->bytes.begin(), destination->bytes.end(), bytes);
        echoed = winprobe::ping_ip6(bytes, destination->scopeId);
        // A system without IPv6 has no ICMPv6 handle: that machine cannot be
        // reached, while IPv4 ones still can.
        if (echoed == winprobe::EchoResult::NoHandle)
            return monitor::State::Down;
    } else {
        const QByteArray text = probeaddress::dottedQuad(echoaddr::ipv4Of(*destination)).toLatin1();
        echoed = winprobe::ping_ip(text.constData());
    }
    switch (echoed) {
    case winprobe::EchoResult::Ok: return monitor::State::Up;
    case winprobe::EchoResult::Erreur: return monitor::State::Down;
    case winprobe::EchoResult::NoHandle: break;
    }
    return monitor::State::Unknown;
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
        const monitor::State state = stateOf(addresses_.at(index));
        ProbeResult probed = state == monitor::State::Down ? monitor::down() : monitor::upAfter(0);
        if (state == monitor::State::Unknown)
            probed = monitor::unprobed();
        if (state != monitor::State::Down)
            probed.roundTripUs = quint32(timer.nsecsElapsed() / 1000);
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
