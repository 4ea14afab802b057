#include "store/storemetrics.h"

#include "check/metrics.h"
#include "store/checkrecorder.h"

namespace storemetrics {

QByteArray families(const CheckRecorder &recorder)
{
    const QByteArray up = "# HELP sentello_store_up Whether the store of check results takes the checks (0: "
                          "damaged, locked, unreadable or full; told once on standard error).\n"
                          "# TYPE sentello_store_up gauge\n"
                          "sentello_store_up "
        + QByteArray::number(recorder.storeUp()) + '\n';
    const qint64 bytes = recorder.storeBytes();
    const qint64 us = recorder.lastWriteUs();
    if (bytes < 0 || us < 0)
        return up;
    return up + "# HELP sentello_store_bytes Size of the store of check results (sentello.db and its "
           "journal).\n"
           "# TYPE sentello_store_bytes gauge\n"
           "sentello_store_bytes "
        + QByteArray::number(bytes)
        + "\n"
          "# HELP sentello_store_write_seconds Time the last check kept in the store took to write.\n"
          "# TYPE sentello_store_write_seconds gauge\n"
          "sentello_store_write_seconds "
        + QByteArray::number(double(us) / 1e6, 'f', 6) + '\n';
}

}
