#include "resolve/resolvingprobe.h"

#include "icmp/address.h"

#include <QTimer>
#include <utility>

// Shared with the callbacks of lookups and of the probe below, which hold
// it only weakly: once the batch is dropped they do nothing.
struct ResolvingProbe::Batch {
    Done done;
    bool ahead = false;
    bool ended = false;
    // The address each name was probed at, by index in the batch; empty for
    // an address, which goes down as typed.
    std::vector<QString> probed;
    std::vector<monitor::LookupFailure> failures;
    // Waiting to be handed down: index, and the text to send.
    std::vector<std::pair<int, QString>> queued;
    bool sendPending = false;
    std::vector<std::unique_ptr<ProbeBatch>> inner;
};

// What the caller holds: dropping it drops the batch and what it sent.
class ResolvingProbe::Handle final : public ProbeBatch {
public:
    explicit Handle(std::shared_ptr<Batch> batch) : batch_(std::move(batch)) {}
    ~Handle() override
    {
        batch_->ended = true;
        // Moved out first: a probe that calls back while its batch is
        // dropped finds the list already empty.
        const std::vector<std::unique_ptr<ProbeBatch>> inner = std::move(batch_->inner);
        batch_->inner.clear();
    }

private:
    std::shared_ptr<Batch> batch_;
};

ResolvingProbe::ResolvingProbe(Probe &inner, Resolver &resolver, Clock &clock)
    : inner_(inner), resolver_(resolver), cache_(clock)
{
}

std::unique_ptr<ProbeBatch> ResolvingProbe::start(const QStringList &addresses, Done done)
{
    return begin(addresses, std::move(done), false);
}

std::unique_ptr<ProbeBatch> ResolvingProbe::startAhead(const QStringList &addresses, Done done)
{
    return begin(addresses, std::move(done), true);
}

std::unique_ptr<ProbeBatch> ResolvingProbe::begin(const QStringList &addresses, Done done, bool ahead)
{
    auto batch = std::make_shared<Batch>();
    batch->done = std::move(done);
    batch->ahead = ahead;
    batch->probed.resize(std::size_t(addresses.size()));
    batch->failures.resize(std::size_t(addresses.size()), monitor::LookupFailure::None);

    // Checked here, as every check of a list of names starts one: a name
    // no longer listed or asked for is gone a day after its last answer.
    cache_.forgetStale();
    // Addresses, and names whose last answer still holds, go down now, in
    // one batch; the other names as their lookups end.
    for (int i = 0; i < addresses.size(); ++i) {
        const QString &text = addresses.at(i);
        if (probeaddress::kindOf(text) != probeaddress::AddressKind::Name) {
            batch->queued.emplace_back(i, text);
            continue;
        }
        const QString name = text.trimmed();
        if (const std::optional<QString> address = cache_.fresh(name)) {
            batch->probed[std::size_t(i)] = *address;
            batch->queued.emplace_back(i, *address);
            continue;
        }
        std::vector<Waiter> &waiters = waiting_[name];
        waiters.push_back({batch, i});
        if (waiters.size() == 1)
            resolver_.lookUp(name, [this, alive = std::weak_ptr<char>(alive_), name](const Lookup &lookup) {
                if (alive.lock())
                    lookedUp(name, lookup);
            });
    }
    if (!batch->queued.empty()) {
        // Sent from here: the probe below never answers from within start().
        batch->sendPending = true;
        sendQueued(batch);
    }
    return std::make_unique<Handle>(batch);
}

void ResolvingProbe::lookedUp(const QString &name, const Lookup &lookup)
{
    const std::vector<Waiter> waiters = waiting_.take(name);
    const NameCache::Target target = cache_.settle(name, lookup);
    for (const Waiter &waiter : waiters) {
        const std::shared_ptr<Batch> batch = waiter.batch.lock();
        if (!batch || batch->ended)
            continue;
        batch->failures[std::size_t(waiter.index)] = target.failure;
        if (target.address.isEmpty()) {
            // Held above: `done` may drop the batch from inside.
            const Done done = batch->done;
            ProbeResult nothingSent = monitor::down();
            nothingSent.echoesSent = 0;
            nothingSent.lookupFailure = target.failure;
            done(waiter.index, nothingSent);
            continue;
        }
        batch->probed[std::size_t(waiter.index)] = target.address;
        queue(batch, waiter.index, target.address);
    }
}

void ResolvingProbe::queue(const std::shared_ptr<Batch> &batch, int index, const QString &address)
{
    // Names whose lookups end in the same turn of the event loop go down
    // together: one batch for the probe below, not one per name.
    batch->queued.emplace_back(index, address);
    if (batch->sendPending)
        return;
    batch->sendPending = true;
    QTimer::singleShot(0, &context_, [this, weak = std::weak_ptr<Batch>(batch)] { sendQueued(weak); });
}

void ResolvingProbe::sendQueued(const std::weak_ptr<Batch> &weak)
{
    const std::shared_ptr<Batch> batch = weak.lock();
    if (!batch || batch->ended)
        return;
    batch->sendPending = false;
    QStringList addresses;
    std::vector<int> indexes;
    addresses.reserve(qsizetype(batch->queued.size()));
    indexes.reserve(batch->queued.size());
    for (const auto &[index, text] : batch->queued) {
        indexes.push_back(index);
        addresses << text;
    }
    batch->queued.clear();
    const Done forward = [weak, indexes = std::move(indexes)](int innerIndex, const ProbeResult &result) {
        const std::shared_ptr<Batch> held = weak.lock();
        if (!held || held->ended || innerIndex < 0 || std::size_t(innerIndex) >= indexes.size())
            return;
        const auto index = std::size_t(indexes[std::size_t(innerIndex)]);
        ProbeResult named = result;
        named.probedAddress = held->probed[index];
        named.lookupFailure = held->failures[index];
        const Done done = held->done;
        done(int(index), named);
    };
    batch->inner.push_back(batch->ahead ? inner_.startAhead(addresses, forward)
                                        : inner_.start(addresses, forward));
}

namespace {

// Owns the parts; the probe that uses them goes first.
class ProbeWithNames final : public Probe {
public:
    ProbeWithNames(std::unique_ptr<Probe> inner, Clock &clock)
        : inner_(std::move(inner)), resolver_(makeSystemResolver()), probe_(*inner_, *resolver_, clock)
    {
    }
    std::unique_ptr<ProbeBatch> start(const QStringList &addresses, Done done) override
    {
        return probe_.start(addresses, std::move(done));
    }
    std::unique_ptr<ProbeBatch> startAhead(const QStringList &addresses, Done done) override
    {
        return probe_.startAhead(addresses, std::move(done));
    }

private:
    std::unique_ptr<Probe> inner_;
    std::unique_ptr<Resolver> resolver_;
    ResolvingProbe probe_;
};

}

std::unique_ptr<Probe> withNames(std::unique_ptr<Probe> inner, Clock &clock)
{
    return std::make_unique<ProbeWithNames>(std::move(inner), clock);
}
