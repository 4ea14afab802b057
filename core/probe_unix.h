#pragma once
// The probe on Linux and other Unix systems. Three means of sending an echo,
// tried in this order, the first that can be opened being used:
//   1. an unprivileged ICMP datagram socket (net.ipv4.ping_group_range);
//   2. a raw ICMP socket (root, or the executable given cap_net_raw);
//   3. the system's ping program (installed with cap_net_raw).
// Every call opens and closes its own socket or process.
#include "core/probe.h"

#include <QList>
#include <QStringList>
#include <optional>

enum class EchoMeans { Datagram, Raw, Program };

class UnixProbe final : public Probe {
public:
    // The means allowed, in the order they are tried, and where to look for
    // the ping program. Tests narrow them; the program uses the defaults.
    explicit UnixProbe(QList<EchoMeans> allowed = allMeans(),
                       QStringList pingPrograms = defaultPingPrograms());

    static QList<EchoMeans> allMeans();
    static QStringList defaultPingPrograms();
    // "datagram", "raw", "program".
    static QString name(EchoMeans means);

    QString ping_ip(const QString &address) override;

    // The means the last call used; nothing when none could be opened. For
    // tests and benchmarks: it changes nothing in the next call.
    std::optional<EchoMeans> lastMeans() const { return lastMeans_; }

private:
    QList<EchoMeans> allowed_;
    QStringList pingPrograms_;
    std::optional<EchoMeans> lastMeans_;
};
