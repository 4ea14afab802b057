#pragma once
// Reading ips.log for the analysis panel: every change to "erreur" and every
// change to "ok", in file order. The log is read a piece at a time and only
// the entries are kept, packed one after the other in one buffer (each
// followed by a line feed) and decoded when shown. Windows-1252 has one byte
// per character, so byte offsets and lengths are character offsets and
// lengths. Safe to run on any thread: it touches nothing but the file.
#include "core/runerror.h"
#include "log/linesplitter.h"
#include "log/logline.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

#include <atomic>

namespace analysis {

// What a state-change line ends with after its entry: " Change de ok à erreur"
// and " Change de erreur à ok" are both this long.
inline constexpr qsizetype cutLength = logline::changeTailLength;

struct Result {
    QByteArray entries;           // every entry, in file order, each ended by '\n'
    QList<qsizetype> erreurs;     // where each entry of a change to "erreur" starts
    QList<qsizetype> oks;         // where each entry of a change to "ok" starts
    // Stops the analysis at the line that raised it; the entries found
    // before that line are kept.
    MaybeError error;
};

// The most room taken ahead for the entries (the offsets get their share).
inline constexpr qsizetype maxReservedBytes = qsizetype(256) << 20;

// Splits bytes given in pieces of any size into lines and keeps the entries.
// Lines end at CR LF, lone LF or lone CR, also when the CR and the LF come in
// two pieces; a last line without an end counts. Endings are compared
// case-sensitively; a matching line shorter than cutLength is error 5 and
// stops the analysis there.
class Splitter {
public:
    // False once the analysis has stopped (then nothing more is taken).
    bool feed(QByteArrayView bytes);
    // Gives the result; the last line counts only when the text ended there
    // (not when reading it failed half-way).
    Result finish(bool endOfText = true);
    // Room for the entries of a text this long, taken at once, so that a
    // big log is neither copied nor faulted in page by page as it grows.
    void reserve(qsizetype textBytes);

private:
    bool line(const char *data, qsizetype length);

    Result result_;
    LineSplitter lines_;
    bool stopped_ = false;
};

// Reads the file (it is closed before this returns) and analyses it. A file
// that cannot be opened gives its file error and no entry; one that fails
// later keeps the entries read before; one whose entries do not fit in
// memory gives error 7 and no entry. Once `cancelled` is set, it stops at
// the next piece and the result means nothing.
Result analyse(const QString &path, const std::atomic<bool> &cancelled);
Result analyse(const QString &path);

Result analyseText(QByteArrayView text);

// The entry that starts at `start` in Result::entries, decoded.
QString entryText(const QByteArray &entries, qsizetype start);

}
