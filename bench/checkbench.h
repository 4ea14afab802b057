#pragma once
// What the check benches share: the main window loaded from a program folder
// of its own, checks timed in wall and CPU time, and the guard that keeps
// real ICMP inside the benches' network namespace.
#include "core/clock.h"
#include "core/module1.h"
#include "icmp/probe.h"
#include "ui/boxes.h"
#include "ui/context.h"
#include "ui/form1.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>

#include <memory>
#include <net/if.h>
#include <sys/resource.h>

namespace checkbench {

inline QStringList addresses(const QString &firstOctets, int count)
{
    QStringList list;
    for (int i = 0; i < count; ++i)
        list << QStringLiteral("%1.%2.%3").arg(firstOctets).arg(i / 250).arg(i % 250 + 1);
    return list;
}

inline double cpuUs(int who)
{
    rusage usage{};
    getrusage(who, &usage);
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e6
        + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
}

struct Cost {
    double wallUs = -1;
    double cpuUs = -1;
};

template<typename F>
Cost measure(F &&work, int who = RUSAGE_SELF)
{
    const double cpuBefore = cpuUs(who);
    QElapsedTimer timer;
    timer.start();
    if (!work())
        return {};
    return {double(timer.nsecsElapsed()) / 1000.0, cpuUs(who) - cpuBefore};
}

// Runs the event loop until the window's check is over.
inline void waitForCheck(const Form1 &form)
{
    while (form.checkRunning())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

// No box may stop a benchmark; any box shown is counted and reported.
class CountingBoxes final : public Boxes {
public:
    int shown = 0;
    BoxAnswer message(QWidget *, const QString &, const QString &, BoxIcon, BoxButtons,
                      BoxAnswer) override
    {
        ++shown;
        return BoxAnswer::Ok;
    }
    QString input(QWidget *, const QString &, const QString &, const QString &) override
    {
        ++shown;
        return {};
    }
};

// A program folder and a main window loaded from it.
struct Bench {
    QTemporaryDir dir;
    Module1 m;
    SystemClock clock;
    CountingBoxes boxes;
    std::unique_ptr<Context> ctx;
    std::unique_ptr<Form1> form;

    // warmUp: probed once before any timing (fonts, styles, first paint).
    Bench(Probe &probe, const QStringList &warmUp, bool shown = true)
    {
        ctx = std::make_unique<Context>(Context{m, probe, clock, boxes, [this] { return dir.path(); }});
        form = std::make_unique<Form1>(*ctx);
        form->endProgram = [] {};
        form->Form_Load();
        if (shown)
            form->show();
        setMachines(warmUp);
        check();
    }
    void setMachines(const QStringList &addresses, const QString &etat = {})
    {
        m.tab_ip.clear();
        for (const QString &ip : addresses)
            m.tab_ip.append(t_machine{ip, QStringLiteral("Machine ") + ip, etat});
    }
    Cost check()
    {
        return measure([this] {
            form->actu();
            waitForCheck(*form);
            return true;
        });
    }
};

inline Cost runTimed(const QString &program, const QStringList &arguments, int *exitCode)
{
    return measure(
        [&] {
            QProcess process;
            process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            process.start(program, arguments);
            if (!process.waitForStarted() || !process.waitForFinished(600000))
                return false;
            *exitCode = process.exitCode();
            return true;
        },
        RUSAGE_CHILDREN);
}

// The window thread's longest wait between two turns of its event loop,
// seen by a timer that asks to run every millisecond.
class GapWatch {
public:
    GapWatch()
    {
        beat_.setTimerType(Qt::PreciseTimer);
        beat_.setInterval(1);
        QObject::connect(&beat_, &QTimer::timeout, [this] {
            if (last_.isValid())
                longest_ = std::max(longest_, last_.nsecsElapsed() / 1e6);
            last_.restart();
        });
    }
    void start()
    {
        longest_ = 0;
        last_.invalidate();
        beat_.start();
    }
    double stop()
    {
        beat_.stop();
        return longest_;
    }

private:
    QTimer beat_;
    QElapsedTimer last_;
    double longest_ = 0;
};

// True when loopback (and the unread silent0) are the only network
// interfaces this process can see.
inline bool loopbackOnly()
{
    // The interfaces of this process's network namespace (asked of the
    // kernel: /proc/net is closed to another user there).
    struct if_nameindex *interfaces = ::if_nameindex();
    if (!interfaces)
        return false;
    bool only = true;
    for (const struct if_nameindex *i = interfaces; i->if_index != 0; ++i) {
        const QByteArray name(i->if_name);
        if (name != "lo" && name != "silent0")
            only = false;
    }
    ::if_freenameindex(interfaces);
    return only;
}

}
