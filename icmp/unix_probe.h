#pragma once
// The probe on Linux. Three means of sending an echo, the first that can be
// used being chosen:
//   1. an unprivileged ICMP datagram socket (net.ipv4.ping_group_range);
//   2. a raw ICMP socket (root, or the executable given cap_net_raw);
//   3. the system's ping program (installed with cap_net_raw).
// A socket is opened once (at start, before privileges are dropped) and kept
// for the whole run; a socket that could not be opened is not tried again.
// The ping program is looked up at every batch.
#include "icmp/engine.h"
#include "icmp/probe.h"

#include <QList>
#include <QStringList>
#include <memory>
#include <optional>
#include <unordered_map>

enum class EchoMeans { Datagram, Raw, Program };

class UnixProbe final : public Probe {
public:
    // The means allowed, in the order they are tried, and where to look for
    // the ping program. Tests narrow them; the program uses the defaults.
    explicit UnixProbe(QList<EchoMeans> allowed = allMeans(),
                       QStringList pingPrograms = defaultPingPrograms(),
                       EchoHandles opened = {});
    ~UnixProbe() override;

    static QList<EchoMeans> allMeans();
    static QStringList defaultPingPrograms();
    // "datagram", "raw", "program".
    static QString name(EchoMeans means);

    std::unique_ptr<ProbeBatch> start(const QStringList &addresses, Done done) override;
    void cancel(quint64 batch);

    // The means the last batch was given; nothing when none could be used.
    std::optional<EchoMeans> means() const { return means_; }
    const echo::Engine &engine() const { return engine_; }

private:
    void choosePingProgram();

    QList<EchoMeans> allowed_;
    QStringList pingPrograms_;
    echo::Engine engine_;
    std::optional<EchoMeans> means_;
    QString program_;   // the ping program the engine runs, when it does
    quint64 nextBatch_ = 1;
    std::unordered_map<quint64, std::shared_ptr<Done>> batches_;
};
