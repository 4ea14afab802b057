/*
 * UnixProbe is called on its owner's thread but does the network work on a thread of its own. A
 * Thread builds the EchoWorker there, and start, startAhead and cancel reach the worker through
 * queued calls on its context object. Results come back through post() on the worker's thread and
 * collect in a mutex-guarded outbox. They are handed to receiver_ at most once per handOverGap,
 * and deliver() then calls each batch's callback. batches_ maps batch ids to callbacks, so results
 * of a cancelled batch find no entry and are dropped.
 */
#include "icmp/unix_probe.h"

#include "icmp/helper_process.h"
#include "icmp/ping_program.h"

#include <QMetaObject>
#include <QTimer>
#include <future>
#include <utility>

namespace {

// One screen frame.
constexpr std::chrono::milliseconds handOverGap{16};

class UnixBatch final : public ProbeBatch {
public:
    UnixBatch(UnixProbe &probe, quint64 id) : probe_(probe), id_(id) {}
    // Ending the batch cancels it, on both sides: its callback goes at once, and the worker drops
    // its requests later.
    ~UnixBatch() override { probe_.cancel(id_); }

private:
    UnixProbe &probe_;
    quint64 id_;
};

}

// Builds the worker on its own thread, runs that thread's event loop, and
// destroys the worker there once the loop ends: its timer, notifiers and
// child processes all belong to that thread.
class UnixProbe::Thread final : public QThread {
public:
    Thread(EchoWorker::Setup setup, echo::Engine::Delivered delivered)
        : setup_(std::move(setup)), delivered_(std::move(delivered)) {}

    // Blocks until run() has built the worker, so worker_ is set before UnixProbe's constructor
    // returns.
    EchoWorker *startWorker()
    {
        std::future<EchoWorker *> built = built_.get_future();
        start();
        return built.get();
    }

protected:
    void run() override
    {
        // The worker lives on run()'s stack. It stays valid until exec() returns after quit(), and
        // is then destroyed on this thread.
        EchoWorker worker(std::move(setup_), std::move(delivered_));
        built_.set_value(&worker);
        exec();
    }

private:
    EchoWorker::Setup setup_;
    echo::Engine::Delivered delivered_;
    std::promise<EchoWorker *> built_;
};

UnixProbe::UnixProbe(QList<EchoMeans> allowed, QStringList pingPrograms, EchoHandles opened,
                     QStringList helperPrograms)
    : thread_(std::make_unique<Thread>(
          EchoWorker::Setup{std::move(allowed), std::move(pingPrograms), opened,
                            std::move(helperPrograms)},
          [this](const echo::Asker &asker, const ProbeResult &result) { post(asker, result); }))
{
    worker_ = thread_->startWorker();
}

UnixProbe::~UnixProbe()
{
    // wait() returns only after run() has destroyed the worker, so no result can reach this object
    // afterwards.
    thread_->quit();
    thread_->wait();
}

QList<EchoMeans> UnixProbe::allMeans()
{
    return {EchoMeans::Datagram, EchoMeans::Helper, EchoMeans::Program};
}

QStringList UnixProbe::defaultHelperPrograms()
{
    return helperprocess::standardLocations();
}

QStringList UnixProbe::defaultPingPrograms()
{
    return programecho::standardLocations();
}

QString UnixProbe::name(EchoMeans means)
{
    switch (means) {
    case EchoMeans::Datagram: return QStringLiteral("datagram");
    case EchoMeans::Helper: return QStringLiteral("helper");
    case EchoMeans::Program: return QStringLiteral("program");
    }
    return {};
}

std::unique_ptr<ProbeBatch> UnixProbe::start(const QStringList &addresses, Done done)
{
    return startBatch(addresses, std::move(done), false);
}

std::unique_ptr<ProbeBatch> UnixProbe::startAhead(const QStringList &addresses, Done done)
{
    return startBatch(addresses, std::move(done), true);
}

std::unique_ptr<ProbeBatch> UnixProbe::startBatch(const QStringList &addresses, Done done, bool ahead)
{
    const quint64 id = nextBatch_++;
    // A shared_ptr lets deliver() keep the callback alive while the callback itself ends its
    // batch.
    batches_.emplace(id, std::make_shared<Done>(std::move(done)));
    EchoWorker *worker = worker_;
    // The addresses are captured by copy, because the call runs later on the worker's thread.
    QMetaObject::invokeMethod(&worker->context(),
                              [worker, id, addresses, ahead] { worker->start(id, addresses, ahead); },
                              Qt::QueuedConnection);
    return std::make_unique<UnixBatch>(*this, id);
}

void UnixProbe::cancel(quint64 batch)
{
    // Results of it already on their way are dropped when they arrive.
    batches_.erase(batch);
    EchoWorker *worker = worker_;
    QMetaObject::invokeMethod(&worker->context(), [worker, batch] { worker->cancel(batch); },
                              Qt::QueuedConnection);
}

int UnixProbe::inFlightNow() const
{
    int count = 0;
    EchoWorker *worker = worker_;
    // Blocks until the worker's thread answers; called from that same thread, the blocking queued
    // call would deadlock.
    QMetaObject::invokeMethod(&worker->context(), [worker, &count] { count = worker->inFlight(); },
                              Qt::BlockingQueuedConnection);
    return count;
}

void UnixProbe::post(const echo::Asker &asker, const ProbeResult &result)
{
    // On the probe's thread.
    const std::lock_guard lock(outboxMutex_);
    outbox_.emplace_back(asker, result);
    // Only one hand-over is scheduled at a time; results posted meanwhile ride along with it.
    if (deliveryPending_)
        return;   // goes with the hand-over already on its way
    deliveryPending_ = true;
    // For example, with the last hand-over at t and a result at t+5 ms, the timer fires 11 ms
    // later. A result at t+20 ms is handed over at once.
    const auto due = lastHandOver_ + handOverGap;
    const auto now = std::chrono::steady_clock::now();
    if (now >= due)
        handOver();
    else
        QTimer::singleShot(std::chrono::ceil<std::chrono::milliseconds>(due - now),
                           &worker_->context(), [this] { handOver(); });
}

void UnixProbe::handOver()
{
    // On the probe's thread, the only one that reads or sets lastHandOver_.
    lastHandOver_ = std::chrono::steady_clock::now();
    QMetaObject::invokeMethod(&receiver_, [this] { deliver(); }, Qt::QueuedConnection);
}

void UnixProbe::deliver()
{
    std::vector<Result> results;
    {
        const std::lock_guard lock(outboxMutex_);
        // The swap happens under the lock and the callbacks run outside it, so the worker can post
        // meanwhile. Clearing deliveryPending_ along with the swap makes the next post schedule a
        // fresh hand-over.
        results.swap(outbox_);
        deliveryPending_ = false;
    }
    for (const auto &[asker, result] : results) {
        const auto it = batches_.find(asker.batch);
        if (it == batches_.end())
            continue;   // cancelled meanwhile
        // Held here: the receiver may end its batch from inside.
        const std::shared_ptr<Done> done = it->second;
        (*done)(asker.index, result);
    }
}

std::unique_ptr<Probe> makeSystemProbe(EchoHandles handles)
{
    return std::make_unique<UnixProbe>(UnixProbe::allMeans(), UnixProbe::defaultPingPrograms(),
                                       handles);
}
