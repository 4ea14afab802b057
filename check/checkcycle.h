#pragma once
// The pieces of one check of the host table that need no window: deciding
// and recording a change of state, and the texts shown.
#include "core/clock.h"
#include "core/module1.h"
#include "core/runerror.h"
#include "icmp/probe.h"

#include <QString>
#include <functional>

namespace checkcycle {

// A change line is due when the stored state is set and differs from the
// result, compared as exact texts.
bool isChange(const QString &stored, const QString &result);

// Appends one change line for the machine, from ancien to nouveau.
using ChangeWriter = std::function<MaybeError(const t_machine &machine, const QString &ancien,
                                              const QString &nouveau)>;

struct Recorded {
    bool changed = false;   // a change line was written
    MaybeError error;       // the change line could not be written
};

// Writes the change line when one is due, then stores the result's text as
// the machine's state. When the line cannot be written the state is left as
// it was and the error is returned.
Recorded record(t_machine &machine, monitor::State result, const ChangeWriter &writeChange);

// What the table shows for a probe result.
struct RowText {
    QString statut;        // the result in capitals: "OK", "ERREUR", or empty
    QString temps;         // "-" for "erreur", otherwise "<n> ms" in whole ms
    bool erreur = false;   // red for "erreur", blue for anything else
};
RowText rowText(const monitor::Result &result);

// What a row's tooltip says about how a host name was reached: the address
// probed, or why there was none. Empty for an address typed as such.
QString addressNote(const QString &typed, const QString &probedAddress,
                    monitor::LookupFailure failure);

// Said instead of a check when the host list is empty, by the window and
// the agent alike.
QString noAddressesText();
// "ip_" followed by the machine's index in the host table.
QString rowKey(int index);
// "3 IPs/12".
QString progressText(int done, int total);
// "Changements lors de la dernière MAJ : 2 - 12 adresses  ---> à 14:05:33".
QString summaryText(int changes, int rows, const QString &time);
// "Erreur lors de la dernière MAJ à14:05:33": no blank before the time.
QString failureText(const QString &time);
// "Vérification interrompue par la modification de la liste à 14:05:33":
// a check dropped because its table was loaded again, said so that the
// summary before it is not taken for this check's.
QString interruptedText(const QString &time);

}
