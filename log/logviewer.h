#pragma once
// "Voir": opens the event log in the desktop's text editor, without waiting
// for it.
#include "core/runerror.h"

#include <QString>
#include <QStringList>

namespace logviewer {

struct EditorCommand {
    QString program;     // a bare name, looked up in the PATH folders
    QStringList arguments;
};

// Notepad on Windows, the default text editor of the desktop elsewhere; the
// log's full path is always one argument of its own.
EditorCommand editorCommand(const QString &logPath);

// Starts the editor detached, whether or not the log exists. Fails with
// "Fichier introuvable" (53) when no such program is found.
MaybeError open(const QString &logPath);

}
