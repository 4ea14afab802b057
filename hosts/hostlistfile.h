#pragma once
// The host list file as the host list editor reads and writes it, and the
// conversions between a file line and the row the editor shows for it.
#include "core/runerror.h"

#include <QString>
#include <QStringList>

namespace hostlistfile {

// Stands for the ";" of a file line inside the editor's list, so that the
// descriptions line up in a column.
inline const QString separateur = QStringLiteral("\t\t\t");

// File line -> row: every ";" becomes separateur.
QString toRow(const QString &fileLine);
// Row -> file line: every run of three tabs, taken from left to right
// without overlap, becomes ";".
QString toFileForm(const QString &row);
// The file line of a new entry: the address, ";", the description.
QString newEntry(const QString &ip, const QString &desc);

// The text with every CR, LF and CR LF pair replaced by one blank: an entry
// always stays one line of the file.
QString singleLine(const QString &text);

// The lines of ips.txt that make entries (lines of fewer than 2 characters
// are not part of the host list). A missing file gives no line and no error.
MaybeError readEntries(const QString &path, QStringList &lines);

// Writes every line followed by CR LF, in Windows-1252, into a temporary
// file beside `path` that then replaces it: a failed save leaves the
// previous file whole. The new file keeps the owner, group and mode of the
// old one. A link at `path` is kept and the file it names saved. In a
// folder that takes no new file, a list we may write to is rewritten in
// place instead, and gets its previous content back when the write fails
// part-way (a full disk).
MaybeError save(const QString &path, const QStringList &lines);

}
