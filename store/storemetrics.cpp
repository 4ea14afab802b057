/*
 * Writes the store's gauges in the Prometheus text format, reading each figure off the
 * CheckRecorder.
 */
#include "store/storemetrics.h"

#include "check/metrics.h"
#include "store/checkrecorder.h"

namespace storemetrics {

namespace {

void family(QByteArray &out, const char *name, const char *help, const QByteArray &value)
{
    // Each call appends one family, and every family is declared a gauge: name x with value 1
    // gives "# HELP x ...", then "# TYPE x gauge", then "x 1", each on its own line.
    out += QByteArray("# HELP ") + name + ' ' + help + "\n# TYPE " + name + " gauge\n" + name + ' ' + value
        + '\n';
}

}

QByteArray families(const CheckRecorder &recorder)
{
    QByteArray out;
    const int up = recorder.storeUp();
    family(out, "sentello_store_up",
           "Whether the store of check results takes the checks (0: cannot be opened, damaged, locked, "
           "unreadable or full; told once on standard error).",
           QByteArray::number(up));
    const qint64 lastWriteMs = recorder.lastWriteMs();
    // A negative last write time means no write has ended yet, so only the up gauge is given.
    if (lastWriteMs < 0)
        return out;
    family(out, "sentello_store_last_write_timestamp_seconds",
           "When the store of check results last kept a check (Unix time); kept while it fails.",
           metrics::seconds(lastWriteMs));
    // The figures of the last write are not the store's while it fails.
    if (up == 0)
        return out;
    family(out, "sentello_store_bytes", "Size of the store of check results (sentello.db and its journal).",
           QByteArray::number(recorder.storeBytes()));
    family(out, "sentello_store_write_seconds",
           "Time the last check kept in the store took to write, with the fold of old checks after it.",
           QByteArray::number(double(recorder.lastWriteUs()) / 1e6, 'f', 6));
    family(out, "sentello_store_wal",
           "Whether the store writes its journal ahead (0: SQLite refused WAL for the file, and readers "
           "hold up the writes; told once on standard error).",
           QByteArray::number(recorder.writesAhead()));
    return out;
}

}
