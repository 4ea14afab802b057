#include "core/clock.h"
#include "core/module1.h"
#include "core/privileges.h"
#include "core/probe.h"
#include "ui/boxes.h"
#include "ui/context.h"
#include "ui/form1.h"
#include "ui/form3.h"

#include <QApplication>
#include <memory>

int main(int argc, char *argv[])
{
    // Before anything of the toolkit loads: the probe's socket, then no
    // capability any more.
    const EchoHandles echoHandles = privileges::openEchoSocketsAndDrop();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Sentello"));
    QApplication::setQuitOnLastWindowClosed(false);

    Module1 module1;
    SystemClock clock;
    RealBoxes boxes;
    const std::unique_ptr<Probe> probe = makeSystemProbe(echoHandles);
    Context ctx{module1, *probe, clock, boxes,
                [] { return QCoreApplication::applicationDirPath(); }};

    auto *loading = new Form3(ctx);
    loading->setAttribute(Qt::WA_DeleteOnClose);
    loading->show();
    const int code = app.exec();
    // The loading window handed the main window over at its last tick.
    return code;
}
