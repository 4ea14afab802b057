#pragma once
// The agent's reading of ips.txt. Unlike the window, which creates a
// missing list and keeps the machines read before a bad line, the agent
// takes a list whole or not at all: a service must not start, or go on,
// watching part of a list by mistake.
#include "core/module1.h"

#include <QList>
#include <QString>

namespace hostsload {

struct Loaded {
    QList<t_machine> table;   // every state empty
    QString error;            // one line; empty when the list was read
};

// Reads chemin + "ips.txt" (chemin ends with a separator).
Loaded load(const QString &chemin);

// After a reload, the machines whose line is still in the list keep the
// state of their last check, so that their next change is logged.
void keepStates(const QList<t_machine> &previous, QList<t_machine> &fresh);

}
