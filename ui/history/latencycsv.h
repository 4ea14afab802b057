#pragma once
// A machine's round trips as a spreadsheet table, under the export's rules
// (csvtext::lines): one line per check, or per folded hour.
#include "store/storereading.h"

#include <QByteArray>

namespace latencycsv {

QByteArray csv(const QString &ip, const QString &desc, const QList<storereading::Point> &points);

}
