/*
 * Builds the event log's lines as text and reads them back from their encoded bytes. Each fixed
 * text is kept once, in UTF-8. Writing joins these texts into a QString. Reading compares lines
 * against Pieces, which holds the same texts encoded once by textfile::encode. Reader::read first
 * tries the three run heads through stamped. A change line is then split from both ends: the stamp
 * before the "] IP: " piece, a known ending after it, and what remains as the body, which body and
 * machineOf build and split with the same " (" piece.
 */
#include "log/logline.h"

#include "core/textfile.h"

#include <string_view>

namespace logline {

namespace {

// The fixed texts of the lines, in UTF-8 as written here.
constexpr char startHead[] = "[Démarrage de Sentello le ";
constexpr char checkingHead[] = "[Démarrage des vérifications le ";
constexpr char stopHead[] = "[Arrêt du programme le ";
constexpr char stampAt[] = " à ";
constexpr char machineHead[] = " IP: ";
constexpr char descHead[] = " (";
constexpr char changeHead[] = ") Change de ";

QString text(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

QByteArray bytes(const QString &text)
{
    return textfile::encode(text);
}

QString stamp(const QString &date, const QString &time)
{
    return date + text(stampAt) + time;
}

QString changeTail(const QString &ancien, const QString &nouveau)
{
    return text(changeHead) + ancien + text(stampAt) + nouveau;
}

// The same texts as the file holds them.
struct Pieces {
    // Built once, on the first call of pieces(), so reading a line never encodes anything.
    QByteArray start = bytes(text(startHead));
    QByteArray checking = bytes(text(checkingHead));
    QByteArray stop = bytes(text(stopHead));
    QByteArray at = bytes(text(stampAt));
    // The closing bracket belongs to the piece, so the position where it is found is where the
    // stamp ends.
    QByteArray ip = bytes(u']' + text(machineHead));
    QByteArray descStart = bytes(text(descHead));
    QString ok = QString::fromLatin1(okText.data(), qsizetype(okText.size()));
    QString erreur = QString::fromLatin1(erreurText.data(), qsizetype(erreurText.size()));
    // These endings run from the closing parenthesis on; the Lost ones end in " à " with no state
    // after it.
    QByteArray downEnd = bytes(changeTail(ok, erreur));
    QByteArray upEnd = bytes(changeTail(erreur, ok));
    QByteArray okLost = bytes(changeTail(ok, QString()));
    QByteArray erreurLost = bytes(changeTail(erreur, QString()));
};

const Pieces &pieces()
{
    static const Pieces p;
    return p;
}

// Where `needle` first occurs in `text` from `from` on, or -1. The standard
// search looks for the first byte with memchr: on a million lines it costs a
// fraction of QByteArrayView::indexOf, which hashes its way along.
qsizetype find(QByteArrayView text, QByteArrayView needle, qsizetype from = 0)
{
    // npos becomes -1; a from past the text's end also gives npos.
    const std::string_view hay(text.data(), size_t(text.size()));
    const size_t at = hay.find(std::string_view(needle.data(), size_t(needle.size())), size_t(from));
    return at == std::string_view::npos ? -1 : qsizetype(at);
}

}

QString runLine(Kind kind, const QString &date, const QString &time)
{
    const char *head = kind == Kind::Start ? startHead : kind == Kind::Checking ? checkingHead : stopHead;
    return text(head) + stamp(date, time) + u']';
}

QString changeLine(const QString &date, const QString &time, const QString &ip, const QString &desc,
                   const QString &ancien, const QString &nouveau)
{
    return u'[' + stamp(date, time) + u']' + text(machineHead) + ip + text(descHead) + desc
        + changeTail(ancien, nouveau);
}

Line Reader::read(QByteArrayView line)
{
    const Pieces &p = pieces();
    Line result;
    // A line that carries a head returns here even when its stamp does not read, and its kind then
    // stays Unreadable.
    if (stamped(line, p.checking, Kind::Checking, result) || stamped(line, p.stop, Kind::Stop, result)
        || stamped(line, p.start, Kind::Start, result))
        return result;
    if (!line.startsWith('['))
        return result;
    const qsizetype ipAt = find(line, p.ip);
    // The stamp lies between the opening bracket and the piece; a line without the piece, or whose
    // stamp no locale reads, stays Unreadable.
    if (ipAt < 0 || !readStamp(line.sliced(1, ipAt - 1), result.when))
        return result;
    // After the chop below, rest is "<ip> (<desc>", because the closing parenthesis goes with the
    // ending.
    QByteArrayView rest = line.sliced(ipAt + p.ip.size());
    // Each ending sets before, and for the two full changes also after; a Lost ending leaves after
    // at None.
    if (rest.endsWith(p.downEnd)) {
        result.before = Status::Ok;
        result.after = Status::Erreur;
        rest.chop(p.downEnd.size());
    } else if (rest.endsWith(p.upEnd)) {
        result.before = Status::Erreur;
        result.after = Status::Ok;
        rest.chop(p.upEnd.size());
    } else if (rest.endsWith(p.okLost)) {
        result.before = Status::Ok;
        rest.chop(p.okLost.size());
    } else if (rest.endsWith(p.erreurLost)) {
        result.before = Status::Erreur;
        rest.chop(p.erreurLost.size());
    } else {
        return result;
    }
    // Without " (" in it, machineOf would have nowhere to split the body.
    if (find(rest, p.descStart) < 0)
        return result;
    result.kind = Kind::Change;
    result.body = rest;
    return result;
}

bool Reader::stamped(QByteArrayView line, const QByteArray &head, Kind kind, Line &result)
{
    // Most lines differ from every head at their second byte.
    if (line.size() < head.size() || line[1] != head[1] || !line.startsWith(head) || !line.endsWith(']'))
        return false;
    // The slice leaves out the head and the final ']'.
    if (readStamp(line.sliced(head.size(), line.size() - head.size() - 1), result.when))
        result.kind = kind;
    return true;
}

// "<date> à <time>"; a date or time format could hold " à " itself, so
// every place is tried.
bool Reader::readStamp(QByteArrayView stamp, qint64 &when)
{
    const QByteArray &at = pieces().at;
    // Each " à " is tried as the split, from the leftmost on, until stamps_ reads both sides; if
    // none works, the line is not dated.
    for (qsizetype i = find(stamp, at); i >= 0; i = find(stamp, at, i + 1)) {
        if (const std::optional<qint64> t = stamps_.read(stamp.first(i), stamp.sliced(i + at.size()))) {
            when = *t;
            return true;
        }
    }
    return false;
}

QByteArray body(const QString &ip, const QString &desc)
{
    return textfile::encode(ip) + pieces().descStart + textfile::encode(desc);
}

std::pair<QString, QString> machineOf(QByteArrayView body)
{
    const QByteArray &descStart = pieces().descStart;
    const qsizetype cut = body.indexOf(descStart);
    return {textfile::decode(body.first(cut).toByteArray()),
            textfile::decode(body.sliced(cut + descStart.size()).toByteArray())};
}

}
