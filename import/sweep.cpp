/*
 * Runs one check batch over the addresses and records, by index, whether each answered. The sweep
 * ends once every index has reported, or at once, with noMeans, when a result comes back Unknown.
 */
#include "import/sweep.h"

#include <QPointer>

Sweep::Sweep(Probe &probe, QObject *parent) : QObject(parent), probe_(probe) {}

Sweep::~Sweep() = default;

void Sweep::start(const QStringList &addresses)
{
    cancel();
    answered_ = QList<bool>(addresses.size(), false);
    done_ = 0;
    if (addresses.isEmpty()) {
        QMetaObject::invokeMethod(this, &Sweep::finished, Qt::QueuedConnection);
        return;
    }
    // No state before: the same rule as a check of a new machine.
    batch_ = CheckBatch::start(probe_, addresses, {},
                               [this](int index, const ProbeResult &result) {
        if (result.state == monitor::State::Unknown) {
            cancel();
            emit noMeans();
            return;
        }
        if (index < 0 || index >= answered_.size())
            return;
        answered_[index] = result.up();
        ++done_;
        // A slot connected to progress may delete the sweep; the guard keeps finished from being
        // emitted through a dead object.
        const QPointer<Sweep> alive(this);
        emit progress(done_, int(answered_.size()));
        if (alive && done_ == answered_.size()) {
            batch_.reset();
            emit finished();
        }
    });
}

void Sweep::cancel()
{
    batch_.reset();
}
