#pragma once
// DNS messages built by hand for the resolver's tests: a query, and replies
// well-formed or not (truncated, cut short, NXDOMAIN, no data).
#include <QByteArray>
#include <QList>
#include <QString>

namespace dnspackets {

constexpr quint16 typeA = 1;
constexpr quint16 typeCname = 5;
constexpr quint16 typeAaaa = 28;
constexpr int noError = 0;
constexpr int nxDomain = 3;

inline void put16(QByteArray &out, quint16 value)
{
    out.append(char(value >> 8)).append(char(value & 0xff));
}

inline QByteArray encodedName(const QString &name)
{
    QByteArray out;
    for (const QString &label : name.split(u'.', Qt::SkipEmptyParts))
        out.append(char(label.size())).append(label.toLatin1());
    return out.append('\0');
}

inline QByteArray query(const QString &name, quint16 type, quint16 id = 0x1234)
{
    QByteArray out;
    put16(out, id);
    put16(out, 0x0100);   // recursion desired
    put16(out, 1);
    put16(out, 0);
    put16(out, 0);
    put16(out, 0);
    out += encodedName(name);
    put16(out, type);
    put16(out, 1);
    return out;
}

// A query's question: its name (lower case) and type, and where it ends.
struct Question {
    QString name;
    quint16 type = 0;
    int end = 0;
};
inline bool questionOf(const QByteArray &query, Question &question)
{
    QStringList labels;
    int at = 12;
    while (at < query.size()) {
        const int length = quint8(query.at(at++));
        if (length == 0) {
            if (at + 4 > query.size())
                return false;
            question.name = labels.join(u'.').toLower();
            question.type = quint16(quint8(query.at(at)) << 8 | quint8(query.at(at + 1)));
            question.end = at + 4;
            return true;
        }
        if (length > 63 || at + length > query.size())
            return false;
        labels << QString::fromLatin1(query.mid(at, length));
        at += length;
    }
    return false;
}

// A record under the question's name (a pointer to it), class IN, 60 s.
inline QByteArray record(quint16 type, const QByteArray &data)
{
    QByteArray out;
    put16(out, 0xC00C);
    put16(out, type);
    put16(out, 1);
    put16(out, 0);
    put16(out, 60);
    put16(out, quint16(data.size()));
    return out + data;
}
inline QByteArray aRecord(int last) { return record(typeA, QByteArray("\x7f\x00\x00", 3).append(char(last))); }
inline QByteArray aaaaRecord(int last) { return record(typeAaaa, QByteArray(15, '\0').append(char(last))); }

// The reply to a query: its id and question, the given records. `count`
// overrides the number of answers announced (-1: as many as given).
inline QByteArray reply(const QByteArray &query, int rcode, const QList<QByteArray> &records = {},
                        bool truncated = false, int count = -1)
{
    Question question;
    if (!questionOf(query, question))
        return {};
    QByteArray out = query.left(2);
    put16(out, quint16(0x8180 | (truncated ? 0x0200 : 0) | rcode));   // answer, RD, RA
    put16(out, 1);
    put16(out, quint16(count < 0 ? records.size() : count));
    put16(out, 0);
    put16(out, 0);
    out += query.mid(12, question.end - 12);
    for (const QByteArray &one : records)
        out += one;
    return out;
}

}
