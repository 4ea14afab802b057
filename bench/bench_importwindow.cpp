// The window thread while the import window takes a text of 100 000 lines,
// loaded from a file and pasted: its longest wait between two turns of the
// event loop (the goal is under 100 ms), beside what laying the whole text
// out in the box costs (what the window did before it showed a preview).
// Offscreen; nothing is sent anywhere. Usage: bench_importwindow [lines]
#include "bench/checkbench.h"
#include "ui/importwindow.h"

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

#include <cstdio>

using namespace checkbench;

namespace {

// The import sends nothing here: no "Seulement les machines qui répondent".
class NoProbe final : public Probe {
public:
    std::unique_ptr<ProbeBatch> start(const QStringList &, Done) override { return nullptr; }
};

bool waitFor(const std::function<bool()> &done)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.hasExpired(120000))
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
    }
    return true;
}

}

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const int lines = argc > 1 ? QString::fromLatin1(argv[1]).toInt() : 100000;
    QTemporaryDir dir;
    QString text;
    for (int i = 0; i < lines; ++i)
        text += QStringLiteral("10.%1.%2.%3;Poste %4\r\n").arg(i / 65536).arg(i / 256 % 256).arg(i % 256).arg(i);
    QFile file(dir.filePath(QStringLiteral("liste.csv")));
    if (!file.open(QIODevice::WriteOnly) || file.write(text.toLatin1()) != text.size()) {
        std::fprintf(stderr, "cannot write the file\n");
        return 1;
    }
    file.close();
    Module1 m;
    NoProbe probe;
    SystemClock clock;
    CountingBoxes boxes;
    Context ctx{m, probe, clock, boxes, [&dir] { return dir.path(); }};
    Form1 form(ctx);
    form.endProgram = [] {};
    form.Form_Load();
    ImportWindow window(ctx, &form);
    window.chooseFile = [&file](QWidget *) { return file.fileName(); };
    window.show();
    auto *summary = window.findChild<QLabel *>(QStringLiteral("resume"));
    auto *box = window.findChild<QPlainTextEdit *>(QStringLiteral("texte"));
    auto *clear = window.findChild<QPushButton *>(QStringLiteral("effacer"));
    const auto planned = [summary] { return summary->text().contains(QStringLiteral("à ajouter"))
                                            && !summary->text().startsWith(QStringLiteral("Aucune")); };
    std::printf("%d lines (%.1f MB), offscreen\n", lines, double(text.size()) / 1e6);

    GapWatch gaps;
    gaps.start();
    window.findChild<QPushButton *>(QStringLiteral("fichier"))->click();
    const bool loaded = waitFor(planned);
    std::printf("file loaded and planned: longest window thread wait %.0f ms%s\n", gaps.stop(),
                loaded ? "" : " (no plan)");

    clear->click();
    waitFor([summary] { return summary->text().startsWith(QStringLiteral("Aucune")); });
    QGuiApplication::clipboard()->setText(text);
    gaps.start();
    box->paste();
    const bool pasted = waitFor(planned);
    std::printf("pasted and planned: longest window thread wait %.0f ms%s\n", gaps.stop(), pasted ? "" : " (no plan)");

    // What the box costs when it lays the whole text out, and reads it back.
    QPlainTextEdit whole;
    whole.setLineWrapMode(QPlainTextEdit::NoWrap);
    whole.show();
    QElapsedTimer timer;
    timer.start();
    whole.setPlainText(text);
    const qint64 setMs = timer.restart();
    const qsizetype size = whole.toPlainText().size();
    std::printf("the whole text in a box: setPlainText %lld ms, toPlainText %lld ms (%lld characters)\n",
                static_cast<long long>(setMs), static_cast<long long>(timer.elapsed()), static_cast<long long>(size));
    std::printf("boxes shown: %d\n", boxes.shown);
    return 0;
}
