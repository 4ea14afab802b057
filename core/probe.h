#pragma once
// The ICMP echo seam. One call sends one echo request and waits for its answer
// or for the time-out.
#include <QString>
#include <memory>

namespace probe {
inline const QString ok = QStringLiteral("ok");
inline const QString erreur = QStringLiteral("erreur");
}

class Probe {
public:
    virtual ~Probe() = default;
    // "ok", "erreur", or the empty text when no means of sending an echo
    // could be opened. Shows nothing: the caller reports the empty result.
    virtual QString ping_ip(const QString &address) = 0;
};

// The real probe of this platform.
std::unique_ptr<Probe> makeSystemProbe();
