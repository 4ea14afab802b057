#include "log/history.h"

#include "core/textfile.h"
#include "log/eventlog.h"

#include <QDateTime>
#include <QFile>
#include <QHash>
#include <QLocale>
#include <QSet>
#include <algorithm>
#include <cerrno>

namespace history {

namespace {

QByteArray bytes(const char *utf8)
{
    return textfile::encode(QString::fromUtf8(utf8));
}

struct Pieces {
    QByteArray start = bytes("[Démarrage de Sentello le ");
    QByteArray checking = bytes("[Démarrage des vérifications le ");
    QByteArray stop = bytes("[Arrêt du programme le ");
    QByteArray at = bytes(" à ");
    QByteArray ip = bytes("] IP: ");
    QByteArray downEnd = bytes(") Change de ok à erreur");
    QByteArray upEnd = bytes(") Change de erreur à ok");
    QByteArray okLost = bytes(") Change de ok à ");
    QByteArray erreurLost = bytes(") Change de erreur à ");
    QByteArray descStart = bytes(" (");
};

enum class Kind { Start, Checking, Stop, Change, Unreadable };

struct Line {
    Kind kind = Kind::Unreadable;
    qint64 when = 0;
    QByteArrayView body;   // a change line's "<ip> (<desc>"
    State before = State::Unknown;
    State after = State::Unknown;
};

class LineReader {
public:
    explicit LineReader(StampReader &stamps) : stamps_(stamps) {}

    Line read(QByteArrayView line)
    {
        Line result;
        if (stamped(line, p_.checking, Kind::Checking, result) || stamped(line, p_.stop, Kind::Stop, result)
            || stamped(line, p_.start, Kind::Start, result))
            return result;
        if (!line.startsWith('['))
            return result;
        const qsizetype ipAt = line.indexOf(p_.ip);
        if (ipAt < 0 || !readStamp(line.sliced(1, ipAt - 1), result.when))
            return result;
        QByteArrayView rest = line.sliced(ipAt + p_.ip.size());
        if (rest.endsWith(p_.downEnd)) {
            result.before = State::Up;
            result.after = State::Down;
            rest.chop(p_.downEnd.size());
        } else if (rest.endsWith(p_.upEnd)) {
            result.before = State::Down;
            result.after = State::Up;
            rest.chop(p_.upEnd.size());
        } else if (rest.endsWith(p_.okLost)) {
            // No means of probing: the machine's state is not known any more.
            result.before = State::Up;
            rest.chop(p_.okLost.size());
        } else if (rest.endsWith(p_.erreurLost)) {
            result.before = State::Down;
            rest.chop(p_.erreurLost.size());
        } else {
            return result;
        }
        if (rest.indexOf(p_.descStart) < 0)
            return result;
        result.kind = Kind::Change;
        result.body = rest;
        return result;
    }

    const Pieces &pieces() const { return p_; }

private:
    bool stamped(QByteArrayView line, const QByteArray &head, Kind kind, Line &result)
    {
        if (!line.startsWith(head) || !line.endsWith(']'))
            return false;
        if (readStamp(line.sliced(head.size(), line.size() - head.size() - 1), result.when))
            result.kind = kind;
        return true;
    }

    // "<date> à <time>"; a date or time format could hold " à " itself, so
    // every place is tried.
    bool readStamp(QByteArrayView stamp, qint64 &when)
    {
        for (qsizetype at = stamp.indexOf(p_.at); at >= 0; at = stamp.indexOf(p_.at, at + 1)) {
            if (const std::optional<qint64> t = stamps_.read(stamp.first(at), stamp.sliced(at + p_.at.size()))) {
                when = *t;
                return true;
            }
        }
        return false;
    }

    Pieces p_;
    StampReader &stamps_;
};

// Builds the machines' spans run by run.
class Builder {
public:
    Builder(Log &log, const Live &live, qint64 now) : log_(log), live_(live), now_(now)
    {
        const Pieces p;
        for (const LiveMachine &m : live)
            liveBodies_.append(textfile::encode(m.ip) + p.descStart + textfile::encode(m.desc));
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
        const qsizetype cut = body.indexOf(Pieces().descStart);
        log_.machines.append(MachineLog{textfile::decode(body.first(cut).toByteArray()),
                                        textfile::decode(body.sliced(cut + 2).toByteArray()), {}, {}});
        const int index = int(log_.machines.size() - 1);
        index_.insert(body, index);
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
            r.firstSpan = add(index, runStart_, l.when, l.before);
            found = inRun_.insert(index, r);
        } else {
            // A state the line contradicts changed unseen: unknown meanwhile.
            add(index, found->since, l.when, found->state == l.before ? found->state : State::Unknown);
        }
        found->state = l.after;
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
                add(index, lm.states[s].first, end, stateOf(lm.states[s].second));
            }
        }
    }

    static State stateOf(const QString &result)
    {
        if (result == QLatin1String("ok"))
            return State::Up;
        if (result == QLatin1String("erreur"))
            return State::Down;
        return State::Unknown;
    }

    Log &log_;
    const Live &live_;
    QList<QByteArray> liveBodies_;
    qint64 now_;
    QHash<QByteArrayView, int> index_;
    bool runOpen_ = false;
    qint64 runStart_ = 0;
    qint64 lastInRun_ = 0;
    QHash<int, InRun> inRun_;
    QList<int> touched_;
};

}

Log read(QByteArrayView text, qint64 now, const Live &live, StampReader reader)
{
    Log log;
    LineReader lines(reader);
    Builder builder(log, live, now);
    const char *data = text.data();
    const qsizetype size = text.size();
    qsizetype start = 0;
    while (start < size) {
        qsizetype end = start;
        while (end < size && data[end] != '\r' && data[end] != '\n')
            ++end;
        const QByteArrayView line(data + start, end - start);
        if (!line.isEmpty()) {
            const Line l = lines.read(line);
            if (l.kind == Kind::Unreadable)
                ++log.unreadable;
            else
                builder.line(l);
        }
        start = end + 1;
        if (end + 1 < size && data[end] == '\r' && data[end + 1] == '\n')
            ++start;
    }
    builder.finish();
    for (MachineLog &m : log.machines)
        std::stable_sort(m.spans.begin(), m.spans.end(),
                         [](const Span &a, const Span &b) { return a.from < b.from; });
    return log;
}

FileResult readFile(const QString &path, qint64 now, const Live &live)
{
    FileResult result;
    QByteArray text;
    if (QFile::exists(path)) {
        errno = 0;
        if ((result.error = textfile::readAll(path, text)))
            return result;
    }
    // The machine index points into the text, which lives until here.
    result.log = read(text, now, live);
    return result;
}

Period period(Range range, const Log &log, qint64 now)
{
    constexpr qint64 hour = 3600 * 1000;
    switch (range) {
    case Range::Day:
        return {now - 24 * hour, now};
    case Range::Week:
        return {now - 7 * 24 * hour, now};
    case Range::Month:
        return {now - 30 * 24 * hour, now};
    case Range::All:
        break;
    }
    if (!log.firstLine)
        return {now, now};
    const qint64 end = log.openAtEnd ? std::max(now, *log.lastLine) : *log.lastLine;
    return {*log.firstLine, end};
}

static qint64 overlap(const Span &s, Period p)
{
    return std::max<qint64>(0, std::min(s.to, p.to) - std::max(s.from, p.from));
}

static bool touches(const Span &s, Period p)
{
    if (s.from == s.to)
        return p.from <= s.from && s.from <= p.to;
    return s.from < p.to && s.to > p.from;
}

static Row rowOf(const MachineLog &m, Period p)
{
    Row row{m.ip, m.desc, 0, 0, {}, 0, m.lastChange, {}};
    row.spans.reserve(m.spans.size());
    std::optional<Outage> current;
    bool currentTouches = false;
    auto close = [&] {
        if (current && currentTouches) {
            row.outages.append(*current);
            row.longestMs = std::max(row.longestMs, current->periodDownMs);
        }
        current.reset();
        currentTouches = false;
    };
    qint64 covered = p.from;   // spans never count twice where they overlap
    for (const Span &raw : m.spans) {
        Span s = raw;
        if (raw.state == State::Up)
            close();
        else {
            if (!current)
                current = Outage{raw.from, raw.to, 0, 0};
            current->to = std::max(current->to, raw.to);
            current->downMs += raw.to - raw.from;
            currentTouches = currentTouches || touches(raw, p);
        }
        s.from = std::max(s.from, covered);
        const qint64 inside = overlap(s, p);
        if (touches(raw, p) && s.to >= s.from) {
            Span clipped{std::max(s.from, p.from), std::min(s.to, p.to), s.state};
            if (clipped.to >= clipped.from)
                row.spans.append(clipped);
        }
        if (inside > 0) {
            (s.state == State::Up ? row.upMs : row.downMs) += inside;
            if (s.state == State::Down)
                current->periodDownMs += inside;
            covered = std::max(covered, std::min(s.to, p.to));
        }
    }
    close();
    return row;
}

QList<Row> rows(const Log &log, const QList<std::pair<QString, QString>> &table, Period period)
{
    QList<Row> result;
    QHash<std::pair<QString, QString>, qsizetype> logged;
    for (qsizetype i = 0; i < log.machines.size(); ++i)
        logged.insert({log.machines[i].ip, log.machines[i].desc}, i);
    QSet<qsizetype> shown;
    QSet<std::pair<QString, QString>> listed;
    for (const auto &key : table) {
        if (listed.contains(key))
            continue;
        listed.insert(key);
        const auto found = logged.constFind(key);
        if (found == logged.cend()) {
            result.append(Row{key.first, key.second, 0, 0, {}, 0, {}, {}});
            continue;
        }
        shown.insert(*found);
        result.append(rowOf(log.machines[*found], period));
    }
    for (qsizetype i = 0; i < log.machines.size(); ++i)
        if (!shown.contains(i))
            result.append(rowOf(log.machines[i], period));
    return result;
}

}
