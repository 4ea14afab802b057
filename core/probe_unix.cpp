#include "core/probe.h"

namespace {
class NoProbe final : public Probe {
public:
    QString ping_ip(const QString &) override { return {}; }
};
}

std::unique_ptr<Probe> makeSystemProbe()
{
    return std::make_unique<NoProbe>();
}
