#pragma once
// A window's control, found by its objectName: tests reach a window's
// controls the way a user names them, without the window making them public.
#include <QByteArray>
#include <QList>
#include <QMenu>
#include <QObject>
#include <QString>
#include <QWidget>
#include <QtGlobal>

namespace controls {

// Every object named `name` under `parent`. A window it has opened on top (the
// host list editor is the main window's child) holds controls of its own, with
// some of the same names: its tree is not searched. Menus are popup windows,
// but their entries belong to the window that owns them.
inline void named(const QObject &parent, const QString &name, QList<QObject *> &found)
{
    for (QObject *child : parent.children()) {
        if (child->objectName() == name)
            found << child;
        const auto *widget = qobject_cast<const QWidget *>(child);
        if (widget && widget->isWindow() && !qobject_cast<const QMenu *>(widget))
            continue;
        named(*child, name, found);
    }
}

}

// The control of type T named `name` in `window`. Ends the test program with
// a message saying what is wrong when there is none, or more than one.
template<class T>
T *control(const QObject &window, const char *name)
{
    QList<QObject *> found;
    controls::named(window, QString::fromLatin1(name), found);
    T *match = nullptr;
    int matches = 0;
    for (QObject *object : found) {
        if (T *typed = qobject_cast<T *>(object)) {
            match = typed;
            ++matches;
        }
    }
    if (matches != 1)
        qFatal("%d controls of type %s named \"%s\" in %s (%d of any type)", matches,
               T::staticMetaObject.className(), name, qPrintable(window.objectName()),
               int(found.size()));
    return match;
}
