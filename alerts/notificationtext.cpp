/*
 * Builds the desktop notification's summary and body from a check's changes. changeText gives one
 * line per change, and notificationText caps how many lines are shown and counts the rest. When
 * the service reads markup, the whole body is escaped at the end.
 */
#include "alerts/notificationtext.h"

#include "icmp/probe.h"

QString changeText(const CheckReport::Change &change)
{
    QString machine = change.ip;
    if (!change.desc.isEmpty())
        machine += QStringLiteral(" (") + change.desc + u')';
    if (change.nouveau == monitor::State::Up)
        return machine + QStringLiteral(" répond de nouveau");
    if (change.nouveau == monitor::State::Down)
        return machine + QStringLiteral(" ne répond plus");
    // Any state other than Up or Down ends here, so a new state value would also read as "ping
    // impossible".
    return machine + QStringLiteral(" : ping impossible");
}

static QString escapeMarkup(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        if (c == u'&')
            out += QStringLiteral("&amp;");
        else if (c == u'<')
            out += QStringLiteral("&lt;");
        else if (c == u'>')
            out += QStringLiteral("&gt;");
        else
            out += c;
    }
    return out;
}

NotificationText notificationText(const QList<CheckReport::Change> &changes, bool markup)
{
    const int count = int(changes.size());
    NotificationText text;
    text.summary = QStringLiteral("Sentello : %1 %2")
                       .arg(count)
                       .arg(count == 1 ? QStringLiteral("changement") : QStringLiteral("changements"));
    // When the list is cut, the last line counts what was left out, so that
    // it always stands for two or more.
    const int shown = count <= notificationLines ? count : notificationLines - 1;
    QStringList lines;
    for (int i = 0; i < shown; ++i)
        lines << changeText(changes.at(i));
    // With notificationLines at 5 and 7 changes, shown is 4 and the last line reads "… et 3
    // autres"; with exactly 5 changes, all five are listed.
    if (shown < count)
        lines << QStringLiteral("… et %1 autres").arg(count - shown);
    text.body = lines.join(u'\n');
    // Escaping after the join leaves the newline separators intact; each character is replaced
    // once, so an existing "&amp;" becomes "&amp;amp;".
    if (markup)
        text.body = escapeMarkup(text.body);
    return text;
}
