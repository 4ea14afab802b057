#pragma once
// What the check cycle's tests share: a program folder with its host list and
// the main window loaded from it, and the texts the cycle writes.
#include "core/textfile.h"
#include "tests/support/controls.h"
#include "tests/support/fakes.h"
#include "ui/form1.h"
#include "ui/hosttablemodel.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <memory>

namespace checkcyclefixture {

inline const QString changePrefix = QStringLiteral("[13/12/2026 à 14:05:33] IP: ");
inline const QString summaryHead = QStringLiteral("Changements lors de la dernière MAJ : ");
inline const QString failure = QStringLiteral("Erreur lors de la dernière MAJ à14:05:33");
inline const QString noHandleBox = QStringLiteral("Unable to Create File Handle | Sentello | none | ok");

// A program folder with its host list, and the main window loaded from it.
struct Fixture {
    TestEnv env;
    std::unique_ptr<Form1> form;

    explicit Fixture(const QByteArray &hostList)
    {
        env.write(QStringLiteral("ips.txt"), hostList);
        form = std::make_unique<Form1>(env.ctx);
        form->endProgram = [] {};
        form->Form_Load();
    }
    // Runs one check to its end.
    bool actu()
    {
        form->actu();
        return waitForCheck(*form);
    }
    // The lines of ips.log after the start line.
    QStringList logLines() const
    {
        const QStringList lines =
            textfile::splitLines(textfile::decode(env.read(QStringLiteral("ips.log"))));
        return lines.mid(1);
    }
    // The rows the view shows: "key|ip|desc|statut|temps".
    QStringList rows() const
    {
        QStringList rows;
        const HostTableModel &model = *control<HostTableModel>(*form, "listModel");
        for (int i = 0; i < model.rowCount(); ++i) {
            QStringList cells{model.index(i, 0).data(Qt::UserRole).toString()};
            for (int c = 0; c < HostTableModel::ColumnCount; ++c)
                cells << model.index(i, c).data().toString();
            rows << cells.join(u'|');
        }
        return rows;
    }
    void setStates(const QString &etat)
    {
        for (t_machine &machine : env.m.tab_ip)
            machine.etat = etat;
    }
    // The editor closing: the table is emptied and loaded again from ips.txt.
    void reload(const QByteArray &hostList)
    {
        env.m.edition_en_cours = true;
        control<HostTableModel>(*form, "listModel")->clear();
        env.m.effacerListe();
        env.write(QStringLiteral("ips.txt"), hostList);
        form->Form_Load();
        env.m.edition_en_cours = false;
    }
};

inline QByteArray machines(int count)
{
    QByteArray list;
    for (int i = 1; i <= count; ++i)
        list += "10.0.0." + QByteArray::number(i) + ";Machine " + QByteArray::number(i) + "\r\n";
    return list;
}

inline QString summary(int changes, int rows)
{
    return summaryHead + QStringLiteral("%1 - %2 adresses  ---> à 14:05:33").arg(changes).arg(rows);
}

}
