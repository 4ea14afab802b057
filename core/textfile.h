#pragma once
// The data files are Windows-1252 text with CR LF after every line, on every
// platform, so that files written on Windows stay readable and vice versa.
#include "core/runerror.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace textfile {

QString decode(const QByteArray &bytes);
QByteArray encode(const QString &text);

// Splits at CR LF, lone LF or lone CR; a last line without a line end counts,
// and a final line end does not start an extra empty line.
QStringList splitLines(const QString &text);

MaybeError readAll(const QString &path, QByteArray &bytes);
MaybeError readLines(const QString &path, QStringList &lines);
// Appends the line and CR LF: one open, write and close.
MaybeError appendLine(const QString &path, const QString &line);
// Creates an empty file unless one exists; an existing file is left alone.
MaybeError createIfMissing(const QString &path);
// Cuts the file to zero bytes, creating it when missing.
MaybeError truncate(const QString &path);

}
