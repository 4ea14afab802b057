// The Probe seam on Windows: the ICMP library probe, with the address in the
// system's ANSI code page.
#include "core/probe.h"
#include "core/probe_windows.h"

namespace {

class WindowsProbe final : public Probe {
public:
    QString ping_ip(const QString &address) override
    {
        // On Windows the local 8-bit encoding is the ANSI code page.
        const QByteArray text = address.toLocal8Bit();
        switch (winprobe::ping_ip(text.constData())) {
        case winprobe::EchoResult::Ok: return probe::ok;
        case winprobe::EchoResult::Erreur: return probe::erreur;
        case winprobe::EchoResult::NoHandle: break;
        }
        return {};
    }
};

}

std::unique_ptr<Probe> makeSystemProbe()
{
    return std::make_unique<WindowsProbe>();
}
