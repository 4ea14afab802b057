#pragma once
// The probe on Linux. Three means of sending an echo, the first that can be
// used being chosen:
//   1. an unprivileged ICMP datagram socket (net.ipv4.ping_group_range);
//   2. sentello-icmp, the small program that alone holds a raw socket (run
//      by root, or given cap_net_raw as a file or ambient capability);
//   3. the system's ping program (installed with cap_net_raw).
// This process never opens a raw socket itself. The socket or the helper is
// chosen once, at start, and kept for the whole run (a helper that dies is
// started again at the next batch); the ping program is looked up at every
// batch.
#include "icmp/engine.h"
#include "icmp/probe.h"

#include <QList>
#include <QStringList>
#include <memory>
#include <optional>
#include <sys/types.h>
#include <unordered_map>

namespace echo {
class HelperMeans;
}

enum class EchoMeans { Datagram, Helper, Program };

class UnixProbe final : public Probe {
public:
    // The means allowed, in the order they are tried, and where to look for
    // the ping program. Tests narrow them; the program uses the defaults.
    explicit UnixProbe(QList<EchoMeans> allowed = allMeans(),
                       QStringList pingPrograms = defaultPingPrograms(),
                       EchoHandles opened = {},
                       QStringList helperPrograms = defaultHelperPrograms());
    ~UnixProbe() override;

    static QList<EchoMeans> allMeans();
    static QStringList defaultPingPrograms();
    static QStringList defaultHelperPrograms();
    // "datagram", "helper", "program".
    static QString name(EchoMeans means);

    std::unique_ptr<ProbeBatch> start(const QStringList &addresses, Done done) override;
    void cancel(quint64 batch);

    // The means the last batch was given; nothing when none could be used.
    std::optional<EchoMeans> means() const { return means_; }
    const echo::Engine &engine() const { return engine_; }
    // The helper's process id while it runs (the helper means), else -1.
    pid_t helperPid() const;

private:
    void prepareMeans();

    QList<EchoMeans> allowed_;
    QStringList pingPrograms_;
    echo::Engine engine_;
    std::optional<EchoMeans> means_;
    QString program_;   // the ping program the engine runs, when it does
    echo::HelperMeans *helper_ = nullptr;   // the engine's means, when it is the helper
    quint64 nextBatch_ = 1;
    std::unordered_map<quint64, std::shared_ptr<Done>> batches_;
};
