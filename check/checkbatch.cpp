#include "check/checkbatch.h"

#include <vector>

// Shared with the probe's callbacks, which hold it only weakly: once the
// batch is gone they do nothing.
struct CheckBatch::State {
    State(Probe &p, QStringList a, QList<monitor::State> s, Probe::Done d)
        : probe(p), addresses(std::move(a)), lastStates(std::move(s)), done(std::move(d)),
          askedAgain(std::size_t(addresses.size()), false)
    {
    }

    Probe &probe;
    const QStringList addresses;
    const QList<monitor::State> lastStates;
    const Probe::Done done;
    std::unique_ptr<ProbeBatch> first;
    std::vector<std::unique_ptr<ProbeBatch>> second;
    std::vector<bool> askedAgain;
    int sent = 0;
    int answered = 0;
    bool ended = false;
};

void CheckBatch::firstResult(const std::weak_ptr<State> &weak, int index, const ProbeResult &result)
{
    // Held for the call: `done` may end the batch from inside.
    const std::shared_ptr<State> state = weak.lock();
    if (!state || state->ended)
        return;
    const bool known = index >= 0 && index < state->addresses.size();
    if (known && state->askedAgain[std::size_t(index)])
        return;   // a repeated first answer: the second request decides
    // A name that could not be looked up was sent nothing: asking again
    // would only look it up again, which its lookup has already retried.
    if (known && !result.sentNothing()
        && asksAgain(state->lastStates.value(index, monitor::State::Unknown), result.state)) {
        state->askedAgain[std::size_t(index)] = true;
        ++state->sent;
        // Ahead of the first requests still waiting to leave: in a table of
        // thousands, the rows below this one wait for its answer.
        state->second.push_back(state->probe.startAhead(
            {state->addresses.at(index)},
            [weak, index](int, const ProbeResult &again) { secondResult(weak, index, again); }));
        return;
    }
    state->done(index, result);
}

void CheckBatch::secondResult(const std::weak_ptr<State> &weak, int index, const ProbeResult &result)
{
    const std::shared_ptr<State> state = weak.lock();
    if (!state || state->ended)
        return;
    if (result.up())
        ++state->answered;
    ProbeResult decided = result;
    decided.askedAgain = true;
    state->done(index, decided);
}

bool CheckBatch::asksAgain(monitor::State lastState, monitor::State result)
{
    return lastState == monitor::State::Up && result == monitor::State::Down;
}

std::unique_ptr<CheckBatch> CheckBatch::start(Probe &probe, const QStringList &addresses,
                                              const QList<monitor::State> &lastStates, Probe::Done done)
{
    auto state = std::make_shared<State>(probe, addresses, lastStates, std::move(done));
    const std::weak_ptr<State> weak = state;
    state->first = probe.start(addresses, [weak](int index, const ProbeResult &result) {
        firstResult(weak, index, result);
    });
    return std::unique_ptr<CheckBatch>(new CheckBatch(std::move(state)));
}

CheckBatch::CheckBatch(std::shared_ptr<State> state) : state_(std::move(state)) {}

CheckBatch::~CheckBatch()
{
    state_->ended = true;
    // Moved out first: a probe that calls back while a batch is dropped
    // finds the lists already empty.
    std::unique_ptr<ProbeBatch> first = std::move(state_->first);
    std::vector<std::unique_ptr<ProbeBatch>> second = std::move(state_->second);
    state_->second.clear();
}

int CheckBatch::confirmationsSent() const
{
    return state_->sent;
}

int CheckBatch::confirmationsAnswered() const
{
    return state_->answered;
}
