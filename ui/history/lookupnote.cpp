/*
 * Counts the spells of each kind of name lookup failure within a period from the history's
 * changes, and words them as one sentence giving, for each kind, how often it began and when it
 * last did.
 */
#include "ui/history/lookupnote.h"

#include "log/history.h"

#include <QStringList>

namespace {

QString times(int count)
{
    return count > 1 ? QStringLiteral("%1 fois").arg(count) : QStringLiteral("1 fois");
}

}

QString lookupNote(const QList<storereading::LookupChange> &changes, qint64 from, qint64 to)
{
    int noSuchName = 0;
    int noAnswer = 0;
    qint64 lastNoSuchName = 0;
    qint64 lastNoAnswer = 0;
    monitor::LookupFailure before = monitor::LookupFailure::None;
    for (const storereading::LookupChange &change : changes) {
        // Changes are read in order and the walk stops at the first at or after `to`, so the list
        // must be sorted by time.
        if (change.time >= to)
            break;
        // A failure already going on when the period begins counts once,
        // from the period's start.
        const qint64 at = std::max(change.time, from);
        // Only a change of kind starts a spell. For example, NoSuchName then NoSuchName counts
        // once; NoSuchName then NoAnswer counts one of each; a return to None counts nothing but
        // lets the next failure count again.
        if (change.failure != before) {
            if (change.failure == monitor::LookupFailure::NoSuchName) {
                ++noSuchName;
                lastNoSuchName = at;
            } else if (change.failure == monitor::LookupFailure::NoAnswer) {
                ++noAnswer;
                lastNoAnswer = at;
            }
        }
        before = change.failure;
    }
    QStringList parts;
    if (noSuchName)
        parts << QStringLiteral("nom introuvable : %1, la dernière le %2")
                     .arg(times(noSuchName), history::dateTimeText(lastNoSuchName));
    if (noAnswer)
        parts << QStringLiteral("serveur de noms muet : %1, la dernière le %2")
                     .arg(times(noAnswer), history::dateTimeText(lastNoAnswer));
    return parts.join(QStringLiteral(" ; "));
}
