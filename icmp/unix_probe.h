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
// batch. All of it runs on the probe's own thread (see echo_worker.h): the
// caller's thread only posts batches and is handed their results.
#include "icmp/echo_worker.h"
#include "icmp/probe.h"

#include <QObject>
#include <QThread>
#include <chrono>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

class UnixProbe final : public Probe {
public:
    // The means allowed, in the order they are tried, and where to look for
    // the ping program. Tests narrow them; the program uses the defaults.
    // Returns once the means is chosen (a helper is waited for, briefly).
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
    std::unique_ptr<ProbeBatch> startAhead(const QStringList &addresses, Done done) override;
    void cancel(quint64 batch);

    // The means the last batch was given; nothing when none could be used.
    std::optional<EchoMeans> means() const { return worker_->means(); }
    // The helper's process id as of the last batch (the helper means), else -1.
    pid_t helperPid() const { return worker_->helperPid(); }
    // Requests sent and not yet over. Waits for the probe's thread: for
    // tools, not for a window.
    int inFlightNow() const;

private:
    class Thread;
    std::unique_ptr<ProbeBatch> startBatch(const QStringList &addresses, Done done, bool ahead);
    using Result = std::pair<echo::Asker, ProbeResult>;
    void post(const echo::Asker &asker, const ProbeResult &result);
    void handOver();
    void deliver();

    // Results go from the probe's thread to the caller's through this box,
    // at most once a screen frame: each hand-over costs the window a
    // repaint, and a check of silent machines ends one every millisecond.
    QObject receiver_;
    std::mutex outboxMutex_;
    std::vector<Result> outbox_;
    bool deliveryPending_ = false;
    std::chrono::steady_clock::time_point lastHandOver_{};   // the probe's thread's

    quint64 nextBatch_ = 1;
    std::unordered_map<quint64, std::shared_ptr<Done>> batches_;
    std::unique_ptr<Thread> thread_;
    EchoWorker *worker_ = nullptr;   // owned by the thread, lives as long as it
};
