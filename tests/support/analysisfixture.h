#pragma once
// What the log analysis tests share: the lines of ips.log they write, a main
// window on a fresh program folder, and what its lists show.
#include "core/textfile.h"
#include "tests/support/controls.h"
#include "tests/support/fakes.h"
#include "ui/analysispanel.h"
#include "ui/form1.h"

#include <QAbstractItemModel>
#include <QAction>
#include <QByteArray>
#include <QColor>
#include <QListView>
#include <QPalette>
#include <QString>
#include <QStringList>
#include <QTest>

namespace analysisfixture {

inline const QString stamp = QStringLiteral("[13/12/2026 à 14:05:33]");
inline const QString toErreur = QStringLiteral(" Change de ok à erreur");
inline const QString toOk = QStringLiteral(" Change de erreur à ok");
inline const QString startLine = QStringLiteral("[Démarrage de Sentello le 13/12/2026 à 14:05:09]");
inline const QString checkingLine = QStringLiteral("[Démarrage des vérifications le 13/12/2026 à 14:05:31]");
inline const QString stopLine = QStringLiteral("[Arrêt du programme le 13/12/2026 à 18:00:02]");
inline const QString handlerError5 = QStringLiteral(
    "Erreur n°5 (Argument ou appel de procédure incorrect) dans la procédure "
    "analyse_log_Click de Feuille Form1 | Erreur ! | critical | ok");

inline QString entry(const QString &ip, const QString &desc)
{
    return stamp + QStringLiteral(" IP: ") + ip + QStringLiteral(" (") + desc + u')';
}

inline QByteArray logOf(const QStringList &lines, const QByteArray &end = "\r\n")
{
    QByteArray bytes;
    for (const QString &line : lines)
        bytes += textfile::encode(line) + end;
    return bytes;
}

inline const QColor red(255, 0, 0);
inline const QColor blue(0, 0, 255);

// A main window on a fresh program folder, without its load sequence, so
// that the test decides what ips.log holds.
struct Window {
    TestEnv env;
    Form1 form{env.ctx};
    AnalysisPanel *panel = control<AnalysisPanel>(form, "Picture2");

    Window() { env.m.chemin = env.dir.path() + u'/'; }
    void writeLog(const QByteArray &bytes) { env.write(QStringLiteral("ips.log"), bytes); }
    // "Analyser", and the read that runs behind it brought to its end.
    void analyse()
    {
        control<QAction>(form, "analyse_log")->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(!panel->isReading(), 60000);
    }
    void showForm()
    {
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
    }
    void clickRow(QListView *list, int row)
    {
        const QRect r = list->visualRect(list->model()->index(row, 0));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, r.center());
    }
};

inline QStringList entries(const QListView *list)
{
    QStringList rows;
    const QAbstractItemModel *model = list->model();
    for (int i = 0; i < model->rowCount(); ++i)
        rows << model->index(i, 0).data().toString();
    return rows;
}

inline QColor textColour(const QWidget *w)
{
    return w->palette().color(QPalette::Text);
}

}
