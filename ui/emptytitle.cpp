/*
 * Gives a window whose toolkit title is empty an empty native title too, written straight to the
 * window system. On X11 it goes through xcb properties, and on Windows through SetWindowTextW.
 * Which parts are built depends on SENTELLO_WITH_XCB and Q_OS_WIN; with neither, keepTitleEmpty
 * does nothing.
 */
#include "ui/emptytitle.h"

#include <QGuiApplication>
#include <QWidget>
#include <cstdlib>

#ifdef SENTELLO_WITH_XCB
#include <xcb/xcb.h>
#endif
#ifdef Q_OS_WIN
#include <windows.h>
#endif

#ifdef SENTELLO_WITH_XCB
// Interns the name with only_if_exists at 0, so the server creates the atom when it is missing. A
// failed request gives a null reply and XCB_ATOM_NONE. xcb allocates the reply with malloc, so it
// is released with free, and free of null does nothing.
static xcb_atom_t atom(xcb_connection_t *connection, const char *name)
{
    const xcb_intern_atom_cookie_t cookie = xcb_intern_atom(connection, 0, uint16_t(qstrlen(name)), name);
    xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(connection, cookie, nullptr);
    const xcb_atom_t found = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    free(reply);
    return found;
}

// Both the title a window manager reads first and the older one.
static void emptyX11Title(QWidget &window)
{
    const auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    // Without an X11 connection nothing is written.
    if (!x11 || !x11->connection())
        return;
    xcb_connection_t *connection = x11->connection();
    const xcb_window_t id = xcb_window_t(window.winId());
    const xcb_atom_t netWmName = atom(connection, "_NET_WM_NAME");
    const xcb_atom_t utf8 = atom(connection, "UTF8_STRING");
    // _NET_WM_NAME is written only when both atoms were interned. WM_NAME and STRING are
    // predefined atoms, so that write needs no lookup, and the flush sends both requests now.
    if (netWmName != XCB_ATOM_NONE && utf8 != XCB_ATOM_NONE)
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, netWmName, utf8, 8, 0, "");
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, 0, "");
    xcb_flush(connection);
}
#endif

void keepTitleEmpty(QWidget &window)
{
    if (!window.windowTitle().isEmpty())
        return;
#ifdef SENTELLO_WITH_XCB
    // A build with xcb that runs under another Qt platform skips the X11 step.
    if (QGuiApplication::platformName() == QLatin1String("xcb"))
        emptyX11Title(window);
#endif
#ifdef Q_OS_WIN
    SetWindowTextW(reinterpret_cast<HWND>(window.winId()), L"");
#endif
}
