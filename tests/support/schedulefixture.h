#pragma once
// What the schedule's tests share: a main window loaded from a program folder
// with one machine, driven tick by tick, and the texts the schedule shows.
#include "core/textfile.h"
#include "tests/support/controls.h"
#include "tests/support/fakes.h"
#include "ui/form1.h"

#include <QByteArray>
#include <QList>
#include <QLineEdit>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QtTest>
#include <memory>

// Reaches the schedule's private state.
class Form1Test {
public:
    static qint16 &nbMinutes(Form1 &f) { return f.nb_minutes; }
    static QString tag(const Form1 &f) { return f.Timer1_Tag; }
};

namespace schedulefixture {

inline const QString checkingLine = QStringLiteral("[Démarrage des vérifications le 13/12/2026 à 14:05:33]");
inline const QString notANumberBox = QStringLiteral("Veuillez entrer un entier valide ! |  | critical | ok");
inline const QString noMachineBox = QStringLiteral("Pas d'adresses dans la liste ! | Sentello | critical | ok");

struct Fixture {
    TestEnv env;
    std::unique_ptr<Form1> form;

    explicit Fixture(const QByteArray &hostList = "192.0.2.1;Routeur\r\n")
    {
        env.write(QStringLiteral("ips.txt"), hostList);
        form = std::make_unique<Form1>(env.ctx);
        form->endProgram = [] {};
        form->Form_Load();
    }
    qint16 &nbMinutes() { return Form1Test::nbMinutes(*form); }
    QString tag() const { return Form1Test::tag(*form); }
    // Checks so far, each one probing every machine once.
    int checks() const { return int(env.probe.probed.size() / qMax<qsizetype>(1, env.m.tab_ip.size())); }
    // "Démarrer"; the real timer is stopped again so that only the ticks
    // the test sends count.
    void start()
    {
        form->Command1_Click();
        QVERIFY(waitForCheck(*form));
        QVERIFY(control<QTimer>(*form, "Timer1")->isActive());
        control<QTimer>(*form, "Timer1")->stop();
    }
    // Sends ticks; returns the ticks (1-based) on which a check ran.
    QList<int> tick(int count)
    {
        QList<int> ran;
        for (int t = 1; t <= count; ++t) {
            const int before = checks();
            form->Timer1_Timer();
            if (!waitForCheck(*form))
                qWarning("a check did not end");
            if (checks() > before)
                ran << t;
        }
        return ran;
    }
    QStringList logLines() const
    {
        return textfile::splitLines(textfile::decode(env.read(QStringLiteral("ips.log")))).mid(1);
    }
    void setInterval(const QString &typed)
    {
        control<QLineEdit>(*form, "Text2")->setText(typed);
        form->Command4_Click();
    }
};

}
