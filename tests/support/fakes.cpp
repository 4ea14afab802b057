#include "tests/support/fakes.h"

#include <QFile>
#include <QLocale>

BoxAnswer FakeBoxes::message(QWidget *, const QString &text, const QString &title, BoxIcon icon,
                             BoxButtons buttons, BoxAnswer defaultButton)
{
    ShownBox box{text, title, icon, buttons, defaultButton, false, {}};
    shown.append(box);
    if (onShow)
        onShow(box);
    if (buttons == BoxButtons::Ok)
        return BoxAnswer::Ok;
    return answers.isEmpty() ? BoxAnswer::Yes : answers.takeFirst();
}

QString FakeBoxes::input(QWidget *, const QString &prompt, const QString &title,
                         const QString &proposed)
{
    ShownBox box{prompt, title, BoxIcon::None, BoxButtons::Ok, BoxAnswer::Ok, true, proposed};
    shown.append(box);
    if (onShow)
        onShow(box);
    return inputs.isEmpty() ? proposed : inputs.takeFirst();
}

static QString iconName(BoxIcon icon)
{
    switch (icon) {
    case BoxIcon::None: return QStringLiteral("none");
    case BoxIcon::Information: return QStringLiteral("information");
    case BoxIcon::Warning: return QStringLiteral("warning");
    case BoxIcon::Critical: return QStringLiteral("critical");
    case BoxIcon::Question: return QStringLiteral("question");
    }
    return {};
}

QStringList FakeBoxes::summary() const
{
    QStringList lines;
    for (const ShownBox &b : shown) {
        if (b.isInput) {
            lines << QStringLiteral("input: %1 | %2 | %3").arg(b.text, b.title, b.proposed);
            continue;
        }
        QString buttons = b.buttons == BoxButtons::Ok ? QStringLiteral("ok") : QStringLiteral("yes/no");
        if (b.buttons == BoxButtons::YesNo)
            buttons += b.defaultButton == BoxAnswer::No ? QStringLiteral(" (no)") : QStringLiteral(" (yes)");
        lines << QStringLiteral("%1 | %2 | %3 | %4").arg(b.text, b.title, iconName(b.icon), buttons);
    }
    return lines;
}

QString FakeProbe::ping_ip(const QString &address)
{
    probed.append(address);
    if (onProbe)
        onProbe(address);
    return results.value(address, QStringLiteral("ok"));
}

QDate FakeClock::currentDate()
{
    ++dateReads;
    return dates.isEmpty() ? date : dates.takeFirst();
}

QTime FakeClock::currentTime()
{
    ++timeReads;
    return times.isEmpty() ? time : times.takeFirst();
}

void TestEnv::write(const QString &name, const QByteArray &bytes) const
{
    QFile file(path(name));
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(bytes);
}

QByteArray TestEnv::read(const QString &name) const
{
    QFile file(path(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool TestEnv::exists(const QString &name) const
{
    return QFile::exists(path(name));
}

void useFrenchLocale()
{
    QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
}
