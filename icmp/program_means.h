#pragma once
// Echo requests through the system's ping program, one process per request
// and a bounded number of them at once. Each child is watched through a
// process descriptor, so its end wakes the event loop like a socket does.
#include "icmp/means.h"

#include <QSocketNotifier>
#include <map>
#include <memory>

namespace echo {

// ping processes running at once.
inline constexpr int maxPingPrograms = 64;

class ProgramMeans final : public Means {
public:
    explicit ProgramMeans(QString program);
    ~ProgramMeans() override;

    int capacity() const override { return maxPingPrograms; }
    // ping ends about the time-out after its request; past this margin it is
    // stuck (a stopped process, a hung name service) and is killed.
    int timeoutMs() const override;
    bool send(quint16 sequence, const echoaddr::Destination &destination, qint64 &sentAtNs) override;
    void forget(quint16 sequence) override;

    int running() const { return int(children_.size()); }

private:
    struct Child {
        pid_t pid = -1;
        int pidfd = -1;
        int output = -1;
        echoaddr::Destination destination;
        std::unique_ptr<QSocketNotifier> ended;
    };
    void finished(quint16 sequence);
    static void release(Child &child, bool kill);

    QString program_;
    std::map<quint16, Child> children_;
};

}
