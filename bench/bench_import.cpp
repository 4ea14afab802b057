// "Seulement les machines qui répondent" on a /22 beside fping. Run through
// bench/import_bench.sh, which builds the network namespace: 127.128.0.0/22
// is routed to a tun device nobody reads (silent), but for its first
// `answering` addresses, given to the loopback. Refuses to run where any
// other network interface exists.
//
// The import window is shown offscreen in this process with the system
// probe (the helper laid out as installed); a run is from "Importer" to
// ips.txt written, the window thread watched for its longest wait between
// two turns of its event loop. Beside it, before and after, `fping -a -r0
// -t2000 -i 1 -g` on the same /22.
#include "bench/checkbench.h"
#include "icmp/probe.h"
#include "ui/importwindow.h"

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStandardPaths>
#include <cstdio>

using namespace checkbench;

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const int answering = argc > 1 ? QByteArray(argv[1]).toInt() : 122;
    const QString block = QStringLiteral("127.128.0.0/22");
    if (!loopbackOnly()) {
        std::fprintf(stderr, "other network interfaces than lo and silent0: run bench/import_bench.sh\n");
        return 1;
    }
    const std::unique_ptr<Probe> probe = makeSystemProbe();
    Bench bench(*probe, {QStringLiteral("127.0.0.1")}, false);
    const auto fping = [&] {
        int exitCode = -1;
        const QString program = QStandardPaths::findExecutable(QStringLiteral("fping"));
        if (program.isEmpty())
            return Cost{};
        return runTimed(program, {QStringLiteral("-a"), QStringLiteral("-q"), QStringLiteral("-r0"),
                                  QStringLiteral("-t2000"), QStringLiteral("-i1"), QStringLiteral("-g"), block},
                        &exitCode);
    };

    const Cost before = fping();
    QFile::remove(bench.m.fichier(QStringLiteral("ips.txt")));
    QFile(bench.m.fichier(QStringLiteral("ips.txt"))).open(QIODevice::WriteOnly);
    ImportWindow window(*bench.ctx, bench.form.get());
    window.show();
    window.findChild<QPlainTextEdit *>(QStringLiteral("texte"))->setPlainText(block);
    window.findChild<QCheckBox *>(QStringLiteral("seulementRepondent"))->setChecked(true);
    QPushButton *import = window.findChild<QPushButton *>(QStringLiteral("importer"));
    while (!import->isEnabled())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    GapWatch gaps;
    gaps.start();
    const Cost sweep = measure([&] {
        import->click();
        while (!window.written() && window.isVisible())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        return window.written();
    });
    const double longestGap = gaps.stop();
    const Cost after = fping();

    QFile list(bench.m.fichier(QStringLiteral("ips.txt")));
    list.open(QIODevice::ReadOnly);
    const int rows = int(list.readAll().count("\r\n"));
    std::printf("%s: 1 022 addresses, %d answering\n", qPrintable(block), answering);
    std::printf("%-36s %10s %10s %10s\n", "", "wall ms", "CPU ms", "vs fping");
    if (before.wallUs >= 0)
        std::printf("%-36s %10.0f %10.0f\n", "fping -a -r0 -t2000 -i1 -g (before)", before.wallUs / 1000, before.cpuUs / 1000);
    const double peer = (before.wallUs + after.wallUs) / 2;
    std::printf("%-36s %10.0f %10.0f %10s\n", "import, answering only (window)", sweep.wallUs / 1000,
                sweep.cpuUs / 1000,
                before.wallUs >= 0 && after.wallUs >= 0 ? qPrintable(QString::number(sweep.wallUs / peer, 'f', 2)) : "");
    if (after.wallUs >= 0)
        std::printf("%-36s %10.0f %10.0f\n", "fping -a -r0 -t2000 -i1 -g (after)", after.wallUs / 1000, after.cpuUs / 1000);
    std::printf("rows written: %d (expected %d); boxes shown: %d; longest wait of the window thread: %.1f ms\n",
                rows, answering, bench.boxes.shown, longestGap);
    std::printf("CPU: this process's (window, sweep); the helper's is not counted\n");
    return rows == answering ? 0 : 1;
}
