#pragma once
// The probe's work, on a thread of its own: it chooses the means, then runs
// the engine that paces the requests, sends them, reads the answers with
// their kernel stamps and lets them run out. A window thread held up by a
// resize or a box then delays no send and stretches no round trip; it only
// applies the results it is handed.
#include "icmp/engine.h"
#include "icmp/wire/handles.h"

#include <QList>
#include <QObject>
#include <QStringList>
#include <atomic>
#include <optional>
#include <sys/types.h>

namespace echo {
class HelperMeans;
}

enum class EchoMeans { Datagram, Helper, Program };

class EchoWorker final {
public:
    struct Setup {
        QList<EchoMeans> allowed;
        QStringList pingPrograms;
        EchoHandles opened;
        QStringList helperPrograms;
    };

    // On the thread that runs it: chooses the socket or the helper at once
    // (the helper is waited for, briefly); the ping program is looked up at
    // every batch.
    EchoWorker(Setup setup, echo::Engine::Delivered delivered);
    ~EchoWorker();

    // Lives on the worker's thread: what is posted to it runs there.
    QObject &context() { return engine_; }

    void start(quint64 batch, const QStringList &addresses, bool ahead);
    void cancel(quint64 batch) { engine_.cancel(batch); }
    int inFlight() const { return engine_.inFlight(); }

    // Read from any thread.
    std::optional<EchoMeans> means() const;
    pid_t helperPid() const { return helperPid_.load(); }

private:
    void prepareMeans();
    void publish(std::optional<EchoMeans> means);

    Setup setup_;
    echo::Engine engine_;
    QString program_;   // the ping program the engine runs, when it does
    echo::HelperMeans *helper_ = nullptr;   // the engine's means, when it is the helper
    std::atomic<int> publishedMeans_{-1};
    std::atomic<pid_t> helperPid_{-1};
};
