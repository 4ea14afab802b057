#pragma once
// Test doubles for the seams: boxes, probe and clock, and a fresh program
// folder with its own shared state for every test.
#include "core/clock.h"
#include "core/module1.h"
#include "icmp/probe.h"
#include "ui/boxes.h"
#include "ui/context.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QStringList>
#include <QTemporaryDir>
#include <functional>
#include <map>
#include <memory>

struct ShownBox {
    QString text;
    QString title;
    BoxIcon icon = BoxIcon::None;
    BoxButtons buttons = BoxButtons::Ok;
    BoxAnswer defaultButton = BoxAnswer::Ok;
    bool isInput = false;
    QString proposed;   // input boxes only
};

class FakeBoxes final : public Boxes {
public:
    QList<ShownBox> shown;
    QList<BoxAnswer> answers;      // for message boxes asking Yes/No; default Yes
    QStringList inputs;            // for input boxes; default: the proposed text
    std::function<void(const ShownBox &)> onShow;   // runs while the box is "open"

    BoxAnswer message(QWidget *parent, const QString &text, const QString &title, BoxIcon icon,
                      BoxButtons buttons, BoxAnswer defaultButton) override;
    QString input(QWidget *parent, const QString &prompt, const QString &title,
                  const QString &proposed) override;
    // "text | title | icon | buttons" lines, for compact comparisons.
    QStringList summary() const;
};

class FakeClock;

// A result as the tables of the tests write it: "ok", "erreur" or empty, and
// a time in whole milliseconds (none for "erreur", as a probe gives none).
ProbeResult resultFromText(const QString &text, quint32 elapsedMs = 0, const QString &probedAddress = {},
                           monitor::LookupFailure failure = monitor::LookupFailure::None);

// Answers from a table, one request at a time, each on its own turn of the
// event loop: the first request of a batch is answered on the turn after
// start(), the next one on the turn after that answer, and so on. With
// `hold` set, nothing is answered by itself: the test answers each request
// with reply(), in whatever order it likes.
class FakeProbe final : public Probe {
public:
    QHash<QString, QString> results;   // address -> result; missing: "ok"
    // address -> the results of its next requests, one each, used before
    // `results`.
    QHash<QString, QStringList> nextResults;
    QStringList probed;                // addresses in the order they were answered
    std::function<void(const QString &)> onProbe;   // runs just before an answer
    std::function<void(const QStringList &)> onStart;   // runs in start()
    // address -> how a name's lookup went, added to its results.
    QHash<QString, std::pair<QString, monitor::LookupFailure>> lookups;
    // When set, the time of an answer is the counter's difference around
    // onProbe, taken modulo 2^32.
    Clock *clock = nullptr;
    bool hold = false;

    struct Request {
        quint64 batch;
        int index;
        QString address;
    };
    QList<Request> waiting;   // requests not answered yet (hold)
    int batchesStarted = 0;
    int batchesStartedAhead = 0;   // of them, those asked to jump the line

    std::unique_ptr<ProbeBatch> start(const QStringList &addresses, Done done) override;
    std::unique_ptr<ProbeBatch> startAhead(const QStringList &addresses, Done done) override
    {
        ++batchesStartedAhead;
        return start(addresses, std::move(done));
    }
    // Answers a waiting request (hold): the first one of `address`.
    void reply(const QString &address, const QString &result, quint32 elapsedMs = 0);
    // Whether the batch is still there (not ended by its owner).
    bool batchAlive(quint64 batch) const;

private:
    struct Batch;
    // The result for one of the table's texts, its time in whole ms.
    ProbeResult resultOf(const QString &address, const QString &text, quint32 elapsedMs) const;
    void answerNext(quint64 batch);
    void post(std::function<void()> work);
    quint64 nextBatch_ = 1;
    std::map<quint64, std::shared_ptr<Batch>> batches_;
    QObject anchor_;   // answers are posted events to it, in the order posted
};

class FakeClock final : public Clock {
public:
    qint64 ticks = 1000;         // the monotonic counter; GetTickCount() cuts it to 32 bits
    quint32 probeCost = 0;       // added to ticks by each FakeProbe call when linked
    QDate date{2026, 12, 13};
    QTime time{14, 5, 33};
    QList<QDate> dates;          // consumed first when not empty
    QList<QTime> times;
    int dateReads = 0;
    int timeReads = 0;
    qint64 monotonicMs() override { return ticks; }
    QDate currentDate() override;
    QTime currentTime() override;
};

// A temporary program folder and the shared state of one test.
struct TestEnv {
    QTemporaryDir dir;
    Module1 m;
    FakeProbe probe;
    FakeClock clock;
    FakeBoxes boxes;
    Context ctx{m, probe, clock, boxes, [this] { return dir.path(); }};
    // The data folder is the test's own from the start: a check that ends
    // keeps its results there, never in the folder the test runs from.
    TestEnv()
    {
        probe.clock = &clock;
        m.chemin = dir.path() + u'/';
    }

    QString path(const QString &name) const { return dir.filePath(name); }
    void write(const QString &name, const QByteArray &bytes) const;
    QByteArray read(const QString &name) const;
    bool exists(const QString &name) const;
};

class Form1;
// Runs the event loop until the window's check is over; false after 30 s.
bool waitForCheck(const Form1 &form);

// French regional settings for every test.
void useFrenchLocale();
