#pragma once
// "Voir": opens the event log in the desktop's text editor, without waiting
// for it.
#include "core/runerror.h"

#include <QString>
#include <QStringList>
#include <functional>

class QObject;

namespace logviewer {

struct EditorCommand {
    QString program;     // a bare name, looked up in the PATH folders
    QStringList arguments;
};

// Notepad on Windows, the default text editor of the desktop elsewhere; the
// log's full path is always one argument of its own.
EditorCommand editorCommand(const QString &logPath);

// The folders of a PATH value that the editor is looked up in: only the
// absolute ones. An empty entry, "." or "bin" would name a folder relative
// to wherever the program was started from.
QStringList searchFolders(const QString &pathVariable);

// Starts the editor, whether or not the log exists, and returns at once.
// Fails with "Fichier introuvable" (53) when no such program is found, and
// with "Erreur d'accès au chemin/fichier" (75) when it cannot be started.
// When the editor starts but later ends in failure (the desktop's opener
// found no application for the file), onLateFailure is called with 75 from
// the event loop, unless `context` is gone by then.
MaybeError open(const QString &logPath, QObject *context,
                std::function<void(const RunError &)> onLateFailure);

}
