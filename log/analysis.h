#pragma once
// Reading ips.log for the analysis panel: every change to "erreur" and every
// change to "ok", in file order. The log is read in one piece and kept as its
// raw bytes; an entry is only the offset where its line starts, and is cut and
// decoded when shown. Windows-1252 has one byte per character, so byte
// offsets and lengths are character offsets and lengths.
#include "core/runerror.h"

#include <QByteArray>
#include <QList>
#include <QString>

namespace analysis {

// What a state-change line ends with after its entry: " Change de ok à erreur"
// and " Change de erreur à ok" are both this long.
inline constexpr qsizetype cutLength = 22;

struct Result {
    QByteArray text;              // the whole log as read
    QList<qsizetype> erreurs;     // starts of the lines ending in "erreur"
    QList<qsizetype> oks;         // starts of the other lines ending in "ok"
    // Stops the analysis at the line that raised it; the entries found
    // before that line are kept.
    MaybeError error;
};

// Reads the file at once (it is closed before this returns) and analyses it.
// A file that cannot be read gives its file error and no entry.
Result analyse(const QString &path);

// Lines end at CR LF, lone LF or lone CR; a last line without an end counts.
// Endings are compared case-sensitively; a matching line shorter than
// cutLength is error 5.
Result analyseText(QByteArray text);

// The entry whose line starts at `lineStart`: the line without its last
// cutLength characters, decoded.
QString entryText(const QByteArray &text, qsizetype lineStart);

}
