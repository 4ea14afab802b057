#pragma once
// Echo requests through sentello-icmp, the small program that alone holds
// the raw socket: requests go to it as they are due, and a socket notifier
// reads what became of each. If it dies, the requests it held are silent,
// and it is started again at the next round.
#include "icmp/helper_process.h"
#include "icmp/means.h"

#include <QSocketNotifier>
#include <memory>
#include <unordered_map>

namespace echo {

class HelperMeans final : public Means {
public:
    explicit HelperMeans(QString path);
    ~HelperMeans() override;

    // Starts the helper and waits (briefly) for it to say it has its
    // socket: false when it cannot open one (no root, no cap_net_raw).
    bool startAndWait();
    // Before a new round: starts it again if it died meanwhile. It is not
    // waited for: its first requests queue in its input.
    void restartIfGone();
    bool running() const { return bool(process_); }
    const helperprocess::Process *process() const { return process_.get(); }

    int capacity() const override;
    // The helper reports a silence itself at 2000 ms; this backstop only
    // covers a helper that hangs.
    int timeoutMs() const override;
    bool send(quint16 sequence, const echoaddr::Destination &destination, qint64 &sentAtNs) override;
    void forget(quint16 sequence) override;
    void drain() override { readEvents(); }

private:
    void attach(std::unique_ptr<helperprocess::Process> process);
    void readEvents();
    void lost();

    QString path_;
    std::unique_ptr<helperprocess::Process> process_;
    std::unique_ptr<QSocketNotifier> notifier_;
    // Requests the helper holds; `asked` while the engine still waits.
    struct Held {
        bool asked = true;
    };
    std::unordered_map<quint16, Held> held_;
};

}
