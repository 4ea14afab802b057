#include "core/csvtext.h"

namespace csvtext {

// A spreadsheet runs a cell that starts so as a formula: a description like
// "=HYPERLINK(…)" in ips.txt would become a live link.
static bool startsFormula(QChar c)
{
    return c == u'=' || c == u'+' || c == u'-' || c == u'@';
}

// Where a reader that ignores our quotes, or splits at another character
// than ours, starts a new cell: a spreadsheet set to ',' reads "x,=1+1"
// inside a quoted field as a cell "=1+1".
static bool endsCell(QChar c)
{
    return c == u';' || c == u',' || c == u'\t' || c == u'\r' || c == u'\n';
}

// The text with a "'" before every formula start a reader could see at the
// start of a cell, blanks skipped: at the field's start, where a field
// starting with a tab or a carriage return gets one as well (a spreadsheet
// drops those before it reads), and after every character that ends a cell
// for some reader. The program's own texts (numbers, durations, dates, "—")
// have none of these.
static QString neutralised(const QString &text, bool *changed)
{
    QString out;
    out.reserve(text.size() + 1);
    *changed = false;
    bool cellStart = true;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (cellStart && (startsFormula(c) || (i == 0 && (c == u'\t' || c == u'\r')))) {
            out += u'\'';
            *changed = true;
        }
        out += c;
        if (endsCell(c))
            cellStart = true;
        else if (c != u' ')
            cellStart = false;
    }
    return out;
}

// Every field goes through here. Quoted as RFC 4180 says, for ';' and for
// ',' alike (a spreadsheet in a locale whose separator is ',' opens the same
// file), and once neutralised, so that the quotes never stand before a
// formula.
static QByteArray csvField(const QString &text)
{
    bool formula = false;
    QByteArray field = neutralised(text, &formula).toUtf8();
    if (formula || field.contains(';') || field.contains(',') || field.contains('"') || field.contains('\r')
        || field.contains('\n')) {
        field.replace("\"", "\"\"");
        field = '"' + field + '"';
    }
    return field;
}

QByteArray lines(const QList<QStringList> &lines)
{
    QByteArray out("\xEF\xBB\xBF");   // spreadsheets take UTF-8 for their own only with it
    for (const QStringList &fields : lines) {
        for (qsizetype i = 0; i < fields.size(); ++i) {
            if (i)
                out += ';';
            out += csvField(fields[i]);
        }
        out += "\r\n";
    }
    return out;
}

}
