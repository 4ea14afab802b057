#pragma once
// A table for a spreadsheet: UTF-8 with a byte-order mark, ";" between
// fields, CR LF after every line, fields holding ';', ',', '"' or a line
// break quoted as RFC 4180 says. A "'" goes before every "=", "+", "-" or
// "@" that a spreadsheet could read at a cell's start (the field's start,
// or after a ';', ',', tab or line break in it, blanks skipped), and at the
// start of a field starting with a tab or CR: the text stays text, also for
// a reader splitting at ',' or ignoring the quotes; such a field is quoted.
#include <QByteArray>
#include <QList>
#include <QStringList>

namespace csvtext {

// Any table in that form: the first line its titles.
QByteArray lines(const QList<QStringList> &lines);

}
