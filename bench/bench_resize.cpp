// The check with the window still, then while it is resized, as a user
// dragging its corner makes it: real ICMP to 4 096 loopback addresses, all
// answering. It refuses to run where any interface but loopback exists: run
// it through bench/resize_bench.sh, which gives it a network namespace.
#include "bench/checkbench.h"

#include <QApplication>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace checkbench;

namespace {

// The same check of `n` answering loopback machines, still and while the
// window is resized at every turn of its event loop, as a user dragging its
// corner makes it do: the window thread lays the table out and paints it
// at each new size. Alternated three times; the medians.
void resized(Probe &probe, int n)
{
    std::printf("\nReal ICMP, %d loopback addresses, the window still and resized during the "
                "check (median of 3 each)\n", n);
    const QStringList list = addresses(QStringLiteral("127.0"), n);
    Bench bench(probe, list.mid(0, 2));
    bench.setMachines(list);
    bench.check();   // every state known: no machine is asked twice
    const QSize base = bench.form->size();
    int steps = 0;
    QTimer drag;
    QObject::connect(&drag, &QTimer::timeout, [&] {
        ++steps;
        bench.form->resize(base + QSize(steps % 60 * 4, steps % 60 * 3));
        bench.form->repaint();
    });
    std::vector<double> still, dragged;
    for (int round = 0; round < 3; ++round) {
        still.push_back(bench.check().wallUs / 1000.0);
        drag.start(0);
        dragged.push_back(bench.check().wallUs / 1000.0);
        drag.stop();
    }
    std::sort(still.begin(), still.end());
    std::sort(dragged.begin(), dragged.end());
    int answered = 0;
    for (const t_machine &machine : std::as_const(bench.m.tab_ip))
        answered += machine.etat == QLatin1String("ok");
    std::printf("%-34s %10s %10s\n", "", "wall ms", "vs still");
    std::printf("%-34s %10.1f\n", "check, window still", still[1]);
    std::printf("%-34s %10.1f %9.2fx\n", "check, window being resized", dragged[1],
                dragged[1] / still[1]);
    std::printf("  resizes painted: %d in 3 checks; answered at the last check: %d of %d\n", steps,
                answered, n);
}

}

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (!loopbackOnly()) {
        std::fprintf(stderr, "run it in a network namespace of its own with only loopback up\n");
        return 2;
    }
    resized(*makeSystemProbe(), 4096);
    return 0;
}
