/*
 * Reads ips.txt into a fresh table and turns each failure into one French line. keepStates carries
 * machine states from an old table to a new one by machine key. load checks the path itself, then
 * hands a throwaway Module1 to hostlist::load, so the caller's table is not involved. keepStates
 * pairs the two tables through monitor::machineKeys.
 */
#include "agent/hostsload.h"

#include "monitor/machinekey.h"
#include "hosts/hostlist.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>

namespace hostsload {

namespace {

QList<std::pair<QString, QString>> entries(const QList<t_machine> &table)
{
    QList<std::pair<QString, QString>> list;
    list.reserve(table.size());
    for (const t_machine &machine : table)
        list.append({machine.ip, machine.desc});
    return list;
}

}

Loaded load(const QString &chemin)
{
    Loaded loaded;
    const QString path = chemin + QStringLiteral("ips.txt");
    const QFileInfo info(path);
    // A missing or non-file path is an error here, so a missing list is reported rather than
    // created.
    if (!info.exists()) {
        loaded.error = QStringLiteral("%1 est introuvable").arg(path);
        return loaded;
    }
    if (!info.isFile()) {
        loaded.error = QStringLiteral("%1 n'est pas un fichier").arg(path);
        return loaded;
    }
    Module1 m;
    m.chemin = chemin;
    const hostlist::LoadResult result = hostlist::load(m);
    if (result.error) {
        if (*result.error == runerror::invalidArgument())
            loaded.error = QStringLiteral("%1, ligne %2 : pas de « ; » entre l'adresse et la description")
                               .arg(path)
                               .arg(result.line);
        else if (*result.error == runerror::overflow())
            loaded.error = QStringLiteral("%1 : plus de %2 machines").arg(path).arg(hostlist::maxMachines);
        else
            loaded.error = QStringLiteral("%1 : %2 (erreur n°%3)")
                               .arg(path, result.error->description)
                               .arg(result.error->number);
        return loaded;
    }
    // Only a list read without any error is handed back.
    loaded.table = std::move(m.tab_ip);
    return loaded;
}

void keepStates(const QList<t_machine> &previous, QList<t_machine> &fresh)
{
    const QList<monitor::MachineKey> before = monitor::machineKeys(entries(previous));
    QHash<monitor::MachineKey, QString> states;
    // States are found by key, not by position. A machine moved to another line keeps its state,
    // and one new to the list gets an empty state.
    for (int i = 0; i < previous.size(); ++i)
        states.insert(before.at(i), previous.at(i).etat);
    const QList<monitor::MachineKey> after = monitor::machineKeys(entries(fresh));
    for (int i = 0; i < fresh.size(); ++i)
        fresh[i].etat = states.value(after.at(i));
}

}
