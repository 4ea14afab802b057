#include "log/logviewer.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#ifdef Q_OS_WIN
#include <qt_windows.h>
#endif

namespace logviewer {

EditorCommand editorCommand(const QString &logPath)
{
    // Absolute, so that the editor can never take the path for an option.
    const QString file = QDir::toNativeSeparators(QFileInfo(logPath).absoluteFilePath());
#if defined(Q_OS_WIN)
    return {QStringLiteral("notepad.exe"), {file}};
#elif defined(Q_OS_MACOS)
    return {QStringLiteral("open"), {QStringLiteral("-t"), file}};
#else
    return {QStringLiteral("xdg-open"), {file}};
#endif
}

MaybeError open(const QString &logPath)
{
    const EditorCommand command = editorCommand(logPath);
    // Only the PATH folders are searched: an editor of the same name lying in
    // the program's or the current folder is never started instead.
    const QString program = QStandardPaths::findExecutable(command.program);
    if (program.isEmpty())
        return runerror::fileNotFound();

    QProcess process;
    process.setProgram(program);
#ifdef Q_OS_WIN
    // Notepad gets the path in double quotes, blanks or not, and opens
    // maximized with the focus.
    process.setNativeArguments(QLatin1Char('"') + command.arguments.constFirst()
                               + QLatin1Char('"'));
    process.setCreateProcessArgumentsModifier([](QProcess::CreateProcessArguments *args) {
        args->startupInfo->dwFlags |= STARTF_USESHOWWINDOW;
        args->startupInfo->wShowWindow = SW_SHOWMAXIMIZED;
    });
#else
    process.setArguments(command.arguments);
#endif
    if (!process.startDetached())
        return runerror::pathFileAccess();
    return std::nullopt;
}

}
