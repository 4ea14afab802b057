#include "log/history.h"

#include "core/regularfile.h"
#include "log/linesplitter.h"
#include "log/logline.h"

#include <QDateTime>
#include <QFile>
#include <QHash>
#include <QLocale>
#include <QSet>
#include <algorithm>
#include <cerrno>

namespace history {

namespace {

using logline::Kind;
using logline::Line;

// The state a change line names.
State stateNamed(logline::Status status)
{
    switch (status) {
    case logline::Status::Ok:
        return State::Up;
    case logline::Status::Erreur:
        return State::Down;
    case logline::Status::None:
        break;
    }
    return State::Unknown;
}

// Builds the machines' spans run by run.
class Builder {
public:
    Builder(Log &log, const Live &live, qint64 now) : log_(log), live_(live), now_(now)
    {
        for (const LiveMachine &m : live)
            liveBodies_.append(logline::body(m.ip, m.desc));
    }

    void line(const Line &l)
    {
        if (!log_.firstLine)
            log_.firstLine = l.when;
        log_.lastLine = l.when;
        switch (l.kind) {
        case Kind::Checking:
            if (!runOpen_)
                openRun(l.when);
            break;
        case Kind::Stop:
            closeRun(l.when);
            break;
        case Kind::Start:
            // The run before had no stop line (the program did not end
            // cleanly): it ends with the last line it wrote.
            closeRun(lastInRun_);
            break;
        case Kind::Change:
            change(l);
            break;
        case Kind::Unreadable:
            break;
        }
        if (runOpen_)
            lastInRun_ = l.when;
    }

    void finish()
    {
        if (!live_.isEmpty() && !runOpen_) {
            // The log was emptied since the running program started checking.
            qint64 first = now_;
            for (const LiveMachine &m : live_)
                if (!m.states.isEmpty())
                    first = std::min(first, m.states.first().first);
            openRun(first);
        }
        if (!runOpen_)
            return;
        log_.openAtEnd = true;
        if (!live_.isEmpty())
            applyLive();
        closeRun(now_);
    }

private:
    struct InRun {
        State state = State::Unknown;
        qint64 since = 0;
        qsizetype firstSpan = -1;   // the span filled back to the run's start
    };

    void openRun(qint64 when)
    {
        runOpen_ = true;
        runStart_ = when;
        lastInRun_ = when;
        inRun_.clear();
        touched_.clear();
    }

    void closeRun(qint64 end)
    {
        if (!runOpen_)
            return;
        for (int index : std::as_const(touched_)) {
            const InRun &r = inRun_[index];
            add(index, r.since, end, r.state);
        }
        runOpen_ = false;
        inRun_.clear();
        touched_.clear();
    }

    int machine(QByteArrayView body)
    {
        const auto found = index_.constFind(body);
        if (found != index_.cend())
            return *found;
        auto [ip, desc] = logline::machineOf(body);
        log_.machines.append(MachineLog{std::move(ip), std::move(desc), {}, {}});
        const int index = int(log_.machines.size() - 1);
        // The line goes with its piece of the file: the key keeps a copy,
        // whose bytes stay where they are while the list grows.
        keys_.append(body.toByteArray());
        index_.insert(QByteArrayView(keys_.last()), index);
        return index;
    }

    void change(const Line &l)
    {
        if (!runOpen_)
            openRun(l.when);   // a change after "Vider" emptied the log mid-run
        const int index = machine(l.body);
        MachineLog &m = log_.machines[index];
        m.lastChange = l.when;
        auto found = inRun_.find(index);
        if (found == inRun_.end()) {
            touched_.append(index);
            InRun r;
            r.firstSpan = add(index, runStart_, l.when, stateNamed(l.before));
            found = inRun_.insert(index, r);
        } else {
            // A state the line contradicts changed unseen: unknown meanwhile.
            add(index, found->since, l.when,
                found->state == stateNamed(l.before) ? found->state : State::Unknown);
        }
        found->state = stateNamed(l.after);
        found->since = l.when;
    }

    // Adds a span; returns its place in the machine's list, or -1.
    qsizetype add(int index, qint64 from, qint64 to, State state)
    {
        if (state == State::Unknown || to < from)
            return -1;
        QList<Span> &spans = log_.machines[index].spans;
        spans.append(Span{from, to, state});
        return spans.size() - 1;
    }

    // The running program knows its machines from their first check on: a
    // machine's first change line then reaches back only to that check,
    // and a machine with no change line is known all the same.
    void applyLive()
    {
        for (qsizetype i = 0; i < live_.size(); ++i) {
            const LiveMachine &lm = live_[i];
            if (lm.states.isEmpty())
                continue;
            const int index = machine(liveBodies_[i]);
            const auto found = inRun_.constFind(index);
            if (found != inRun_.cend()) {
                if (found->firstSpan >= 0) {
                    Span &first = log_.machines[index].spans[found->firstSpan];
                    first.from = std::min(first.to, lm.states.first().first);
                }
                continue;
            }
            for (qsizetype s = 0; s < lm.states.size(); ++s) {
                const qint64 end = s + 1 < lm.states.size() ? lm.states[s + 1].first : now_;
                add(index, lm.states[s].first, end, lm.states[s].second);
            }
        }
    }

    Log &log_;
    const Live &live_;
    QList<QByteArray> liveBodies_;
    qint64 now_;
    QList<QByteArray> keys_;
    QHash<QByteArrayView, int> index_;
    bool runOpen_ = false;
    qint64 runStart_ = 0;
    qint64 lastInRun_ = 0;
    QHash<int, InRun> inRun_;
    QList<int> touched_;
};

}

struct Reader::Impl {
    Impl(qint64 now, const Live &given, StampReader readStamps)
        : live(given), stamps(std::move(readStamps)), lines(stamps), builder(log, live, now)
    {
    }

    bool line(QByteArrayView text)
    {
        if (text.isEmpty())
            return true;
        const Line l = lines.read(text);
        if (l.kind == Kind::Unreadable)
            ++log.unreadable;
        else
            builder.line(l);
        return true;
    }

    Log log;
    const Live live;
    StampReader stamps;
    logline::Reader lines;
    Builder builder;
    LineSplitter splitter;
};

Reader::Reader(qint64 now, const Live &live, StampReader stamps)
    : impl_(std::make_unique<Impl>(now, live, std::move(stamps)))
{
}

Reader::~Reader() = default;

void Reader::feed(QByteArrayView piece)
{
    impl_->splitter.feed(piece, [this](QByteArrayView line) { return impl_->line(line); });
}

Log Reader::finish()
{
    impl_->splitter.finish([this](QByteArrayView line) { return impl_->line(line); });
    impl_->builder.finish();
    Log log = std::move(impl_->log);
    // Spans come mostly in order already; sorting only where they do not
    // spares a copy of every list.
    const auto earlier = [](const Span &a, const Span &b) { return a.from < b.from; };
    for (MachineLog &m : log.machines)
        if (!std::is_sorted(m.spans.cbegin(), m.spans.cend(), earlier))
            std::stable_sort(m.spans.begin(), m.spans.end(), earlier);
    return log;
}

Log read(QByteArrayView text, qint64 now, const Live &live, StampReader stamps)
{
    Reader reader(now, live, std::move(stamps));
    reader.feed(text);
    return reader.finish();
}

FileResult readFile(const QString &path, qint64 now, const Live &live, const std::atomic<bool> *cancelled)
{
    FileResult result;
    Reader reader(now, live);
    // A piece at a time: a big log is never held whole, nor is memory for
    // it faulted in page by page.
    if (QFile::exists(path)) {
        // A FIFO or a device at the log's name is refused, never waited on.
        QFile file;
        if (MaybeError error = regularfile::open(file, path, QIODevice::ReadOnly | QIODevice::Unbuffered)) {
            result.error = std::move(error);
            return result;
        }
        QByteArray piece(LineSplitter::pieceSize, Qt::Uninitialized);
        for (;;) {
            if (cancelled && cancelled->load(std::memory_order_relaxed))
                return {};
            errno = 0;
            const qint64 read = file.read(piece.data(), piece.size());
            if (read < 0) {
                result.error = runerror::fromFile(file);
                return result;
            }
            if (read == 0)
                break;
            reader.feed(QByteArrayView(piece.constData(), read));
        }
    }
    result.log = reader.finish();
    return result;
}

}
