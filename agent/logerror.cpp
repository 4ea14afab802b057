/*
 * Formats a failed ips.log write as one line with the log path, error description and number.
 */
#include "agent/logerror.h"

#include "log/eventlog.h"

QString cannotWriteLog(const Module1 &m, const RunError &error)
{
    return QStringLiteral("impossible d'écrire dans %1 : %2 (erreur n°%3)")
        .arg(eventlog::path(m), error.description)
        .arg(error.number);
}
