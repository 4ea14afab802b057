/*
 * Decides whether a machine's state changed, records the new state, and builds the texts the
 * table, the tooltips and the status line show. record() calls the given writer only when
 * isChange() holds and stores the new state text in machine.etat only after that write succeeds.
 * So a failed write leaves the stored state untouched. The text helpers only assemble strings from
 * their arguments.
 */
#include "check/checkcycle.h"

#include "icmp/probe.h"

namespace checkcycle {

bool isChange(const QString &stored, const QString &result)
{
    // An empty stored state means the machine was never checked, so its first result writes no
    // line; a stored text equal to the result writes none either.
    return !stored.isEmpty() && stored != result;
}

Recorded record(t_machine &machine, monitor::State state, const ChangeWriter &writeChange)
{
    const QString result = monitor::textOf(state);
    Recorded recorded;
    if (isChange(machine.etat, result)) {
        recorded.error = writeChange(machine, machine.etat, result);
        // Returning before etat is set keeps the old state, so the next check sees the same
        // difference and writes the line then.
        if (recorded.error)
            return recorded;
        recorded.changed = true;
    }
    // Also reached when the stored state was empty, which sets the first state without a change
    // line.
    machine.etat = result;
    return recorded;
}

RowText rowText(const monitor::Result &result)
{
    RowText text;
    text.statut = monitor::textOf(result.state).toUpper();
    text.erreur = result.state == monitor::State::Down;
    // A Down result has no round trip to show; every other state, Unknown included, shows
    // roundTripMs().
    text.temps = text.erreur ? QStringLiteral("-") : QString::number(result.roundTripMs()) + QStringLiteral(" ms");
    return text;
}

QString addressNote(const QString &typed, const QString &probedAddress,
                    monitor::LookupFailure failure)
{
    using Failure = monitor::LookupFailure;
    const QString name = typed.trimmed();
    // No probed address: the lookup gave nothing, and failure says why; None here is an address
    // typed as such.
    if (probedAddress.isEmpty()) {
        switch (failure) {
        case Failure::NoSuchName: return QStringLiteral("Nom introuvable : ") + name;
        case Failure::NoAnswer: return QStringLiteral("Serveur de noms muet : ") + name;
        case Failure::None: return {};
        }
        // Reached only for a value outside the listed enumerators.
        return {};
    }
    const QString used = QStringLiteral("Adresse utilisée : ") + probedAddress;
    // An address together with NoAnswer is the last address known for the name, probed again.
    if (failure == Failure::NoAnswer)
        return used + QStringLiteral(" (la dernière connue : serveur de noms muet)");
    return used;
}

QString rowKey(int index)
{
    return QStringLiteral("ip_") + QString::number(index);
}

QString progressText(int done, int total)
{
    return QString::number(done) + QStringLiteral(" IPs/") + QString::number(total);
}

QString summaryText(int changes, int rows, const QString &time)
{
    return QStringLiteral("Changements lors de la dernière MAJ : ") + QString::number(changes)
        + QStringLiteral(" - ") + QString::number(rows) + QStringLiteral(" adresses")
        + QStringLiteral("  ---> à ") + time;
}

QString noAddressesText()
{
    return QStringLiteral("Pas d'adresses dans la liste !");
}

QString failureText(const QString &time)
{
    return QStringLiteral("Erreur lors de la dernière MAJ à") + time;
}

QString interruptedText(const QString &time)
{
    return QStringLiteral("Vérification interrompue par la modification de la liste à ") + time;
}

}
