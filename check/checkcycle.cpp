#include "check/checkcycle.h"

#include "icmp/probe.h"

namespace checkcycle {

bool isChange(const QString &stored, const QString &result)
{
    return !stored.isEmpty() && stored != result;
}

Recorded record(t_machine &machine, const QString &result, const ChangeWriter &writeChange)
{
    Recorded recorded;
    if (isChange(machine.etat, result)) {
        recorded.error = writeChange(machine, machine.etat, result);
        if (recorded.error)
            return recorded;
        recorded.changed = true;
    }
    machine.etat = result;
    return recorded;
}

RowText rowText(const QString &result, quint32 elapsedMs)
{
    RowText text;
    text.statut = result.toUpper();
    text.erreur = result == probe::erreur;
    text.temps = text.erreur ? QStringLiteral("-") : QString::number(elapsedMs) + QStringLiteral(" ms");
    return text;
}

QString addressNote(const QString &typed, const QString &probedAddress,
                    ProbeResult::LookupFailure failure)
{
    using Failure = ProbeResult::LookupFailure;
    const QString name = typed.trimmed();
    if (probedAddress.isEmpty()) {
        switch (failure) {
        case Failure::NoSuchName: return QStringLiteral("Nom introuvable : ") + name;
        case Failure::NoAnswer: return QStringLiteral("Serveur de noms muet : ") + name;
        case Failure::None: return {};
        }
        return {};
    }
    const QString used = QStringLiteral("Adresse utilisée : ") + probedAddress;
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
