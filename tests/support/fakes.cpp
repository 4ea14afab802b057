/*
 * Implements the test doubles: boxes that record each prompt and answer from queued replies, a
 * probe that answers batches from tables on later turns of the event loop, a clock that hands out
 * queued dates and times, and file helpers on the test's temporary folder. The probe keeps each
 * batch in a map under an id. The handle returned by start() removes that entry and the batch's
 * waiting requests when destroyed, and each posted answer first looks its id up, so a batch ended
 * by its owner gets no further answers. waitForCheck drives the event loop until the window
 * reports its check over.
 */
#include "tests/support/fakes.h"

#include <QFile>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QLocale>
#include <QTimer>
#include <QtTest>

#include "ui/form1.h"

BoxAnswer FakeBoxes::message(QWidget *, const QString &text, const QString &title, BoxIcon icon,
                             BoxButtons buttons, BoxAnswer defaultButton)
{
    // The box is recorded, and onShow runs, before its answer is chosen, so onShow sees the box
    // while it counts as open.
    ShownBox box{text, title, icon, buttons, defaultButton, false, {}};
    shown.append(box);
    if (onShow)
        onShow(box);
    // Ok-only boxes answer Ok without using up a queued answer, so `answers` lines up with the
    // Yes/No boxes alone.
    if (buttons == BoxButtons::Ok)
        return BoxAnswer::Ok;
    return answers.isEmpty() ? BoxAnswer::Yes : answers.takeFirst();
}

QString FakeBoxes::input(QWidget *, const QString &prompt, const QString &title,
                         const QString &proposed)
{
    ShownBox box{prompt, title, BoxIcon::None, BoxButtons::Ok, BoxAnswer::Ok, true, proposed};
    shown.append(box);
    if (onShow)
        onShow(box);
    // With no queued input the box answers with its proposed text, as if it were accepted
    // unchanged.
    return inputs.isEmpty() ? proposed : inputs.takeFirst();
}

static QString iconName(BoxIcon icon)
{
    switch (icon) {
    case BoxIcon::None: return QStringLiteral("none");
    case BoxIcon::Information: return QStringLiteral("information");
    case BoxIcon::Warning: return QStringLiteral("warning");
    case BoxIcon::Critical: return QStringLiteral("critical");
    case BoxIcon::Question: return QStringLiteral("question");
    }
    return {};
}

QStringList FakeBoxes::summary() const
{
    QStringList lines;
    for (const ShownBox &b : shown) {
        if (b.isInput) {
            lines << QStringLiteral("input: %1 | %2 | %3").arg(b.text, b.title, b.proposed);
            continue;
        }
        // Yes/No boxes also show their default button, e.g. "yes/no (no)" when No is the default.
        QString buttons = b.buttons == BoxButtons::Ok ? QStringLiteral("ok") : QStringLiteral("yes/no");
        if (b.buttons == BoxButtons::YesNo)
            buttons += b.defaultButton == BoxAnswer::No ? QStringLiteral(" (no)") : QStringLiteral(" (yes)");
        lines << QStringLiteral("%1 | %2 | %3 | %4").arg(b.text, b.title, iconName(b.icon), buttons);
    }
    return lines;
}

struct FakeProbe::Batch {
    QStringList addresses;
    Done done;
    int next = 0;
};

namespace {
struct FakeBatchHandle final : ProbeBatch {
    std::function<void()> end;
    ~FakeBatchHandle() override { end(); }
};
}

std::unique_ptr<ProbeBatch> FakeProbe::start(const QStringList &addresses, Done done)
{
    if (onStart)
        onStart(addresses);
    ++batchesStarted;
    const quint64 id = nextBatch_++;
    // The batch is held through a shared pointer so answerNext can keep it alive even if the
    // handle erases the map entry while onProbe or done runs.
    batches_.emplace(id, std::make_shared<Batch>(Batch{addresses, std::move(done), 0}));
    if (hold) {
        for (int i = 0; i < addresses.size(); ++i)
            waiting.append({id, i, addresses.at(i)});
    } else if (!addresses.isEmpty()) {
        // Only the first request is posted here; each answer posts the next one, one turn apart.
        // An empty batch is never answered.
        post([this, id] { answerNext(id); });
    }
    auto handle = std::make_unique<FakeBatchHandle>();
    // The handle refers back to this probe, so the probe must outlive every handle it has given
    // out.
    handle->end = [this, id] {
        batches_.erase(id);
        waiting.removeIf([id](const Request &r) { return r.batch == id; });
    };
    return handle;
}

void FakeProbe::post(std::function<void()> work)
{
    QMetaObject::invokeMethod(&anchor_, std::move(work), Qt::QueuedConnection);
}

ProbeResult resultFromText(const QString &text, quint32 elapsedMs, const QString &probedAddress,
                           monitor::LookupFailure failure)
{
    ProbeResult result;
    result.state = monitor::stateOf(text);
    // Round trips are in microseconds: 7 ms gives 7000. A Down result keeps the default round
    // trip.
    if (result.state != monitor::State::Down)
        result.roundTripUs = elapsedMs * 1000;
    if (result.up())
        result.echoesReceived = 1;
    result.probedAddress = probedAddress;
    result.lookupFailure = failure;
    if (result.sentNothing() || result.state == monitor::State::Unknown)
        result.echoesSent = 0;
    return result;
}

ProbeResult FakeProbe::resultOf(const QString &address, const QString &text, quint32 elapsedMs) const
{
    const auto lookup = lookups.value(address);
    return resultFromText(text, elapsedMs, lookup.first, lookup.second);
}

bool FakeProbe::batchAlive(quint64 batch) const
{
    return batches_.count(batch) != 0;
}

void FakeProbe::answerNext(quint64 id)
{
    const auto it = batches_.find(id);
    if (it == batches_.end())
        return;
    const std::shared_ptr<Batch> batch = it->second;
    const int index = batch->next++;
    const QString address = batch->addresses.at(index);
    // The tick count is read before and after onProbe, so a test can advance the clock there to
    // set the answer's time. Without a clock the time is 0.
    const quint32 t0 = clock ? clock->GetTickCount() : 0;
    probed.append(address);
    if (onProbe)
        onProbe(address);
    // onProbe may end the batch. The address then stays in `probed`, but done is never called for
    // it.
    if (!batchAlive(id))
        return;
    // The unsigned subtraction wraps: ticks 0xFFFFFFF0 before and 0x10 after give 32 ms.
    const quint32 elapsed = clock ? clock->GetTickCount() - t0 : 0;
    // The next answer is posted before done runs. If done ends the batch, that posted call finds
    // no batch and stops.
    if (batch->next < batch->addresses.size())
        post([this, id] { answerNext(id); });
    QStringList &next = nextResults[address];
    // A queued next result comes first, then the address's table entry, then "ok".
    const QString result = next.isEmpty() ? results.value(address, QStringLiteral("ok")) : next.takeFirst();
    batch->done(index, resultOf(address, result, elapsed));
}

void FakeProbe::reply(const QString &address, const QString &result, quint32 elapsedMs)
{
    for (qsizetype i = 0; i < waiting.size(); ++i) {
        if (waiting.at(i).address != address)
            continue;
        // Only the first waiting request for the address is taken; with none waiting nothing
        // happens. A request whose batch has ended is dropped without an answer.
        const Request request = waiting.takeAt(i);
        const auto it = batches_.find(request.batch);
        if (it == batches_.end())
            return;
        const std::shared_ptr<Batch> batch = it->second;
        probed.append(address);
        batch->done(request.index, resultOf(address, result, elapsedMs));
        return;
    }
}

QDate FakeClock::currentDate()
{
    ++dateReads;
    // Queued dates are used up one per read before the fixed date applies. The read count goes up
    // either way.
    return dates.isEmpty() ? date : dates.takeFirst();
}

QTime FakeClock::currentTime()
{
    ++timeReads;
    return times.isEmpty() ? time : times.takeFirst();
}

void TestEnv::write(const QString &name, const QByteArray &bytes) const
{
    QFile file(path(name));
    // A file that cannot be opened is left unwritten, with no report.
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(bytes);
}

QByteArray TestEnv::read(const QString &name) const
{
    QFile file(path(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool TestEnv::exists(const QString &name) const
{
    return QFile::exists(path(name));
}

void useFrenchLocale()
{
    QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
}

bool waitForCheck(const Form1 &form)
{
    // A check that ends may start the one that fell due meanwhile.
    QDeadlineTimer deadline(60000);
    // Each pass waits for one checkEnded signal, with a timer bounded by the time left, so a
    // signal that never comes ends the wait at the deadline.
    while (form.checkRunning() && !deadline.hasExpired()) {
        QEventLoop loop;
        QObject::connect(&form, &Form1::checkEnded, &loop, &QEventLoop::quit);
        QTimer::singleShot(deadline.remainingTime(), &loop, &QEventLoop::quit);
        loop.exec();
    }
    const bool ended = !form.checkRunning();
    // What the last answer's turn posted runs too, as after any other.
    QCoreApplication::processEvents();
    return ended;
}
