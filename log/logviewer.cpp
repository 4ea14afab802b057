#include "log/logviewer.h"

#include "log/exitwatch.h"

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

QStringList searchFolders(const QString &pathVariable)
{
    QStringList folders;
    const QStringList entries = pathVariable.split(QDir::listSeparator(), Qt::SkipEmptyParts);
    for (const QString &entry : entries)
        if (QDir::isAbsolutePath(entry))
            folders << entry;
    return folders;
}

MaybeError open(const QString &logPath, [[maybe_unused]] QObject *context,
                [[maybe_unused]] std::function<void(const RunError &)> onLateFailure)
{
    const EditorCommand command = editorCommand(logPath);
    // Only absolute PATH folders are searched: an editor of the same name
    // lying in the program's or the current folder is never started instead.
    const QStringList folders = searchFolders(qEnvironmentVariable("PATH"));
    const QString program =
        folders.isEmpty() ? QString() : QStandardPaths::findExecutable(command.program, folders);
    if (program.isEmpty())
        return runerror::fileNotFound();

#ifdef Q_OS_WIN
    QProcess process;
    process.setProgram(program);
    // Notepad gets the path in double quotes, blanks or not, and opens
    // maximized with the focus.
    process.setNativeArguments(QLatin1Char('"') + command.arguments.constFirst()
                               + QLatin1Char('"'));
    process.setCreateProcessArgumentsModifier([](QProcess::CreateProcessArguments *args) {
        args->startupInfo->dwFlags |= STARTF_USESHOWWINDOW;
        args->startupInfo->wShowWindow = SW_SHOWMAXIMIZED;
    });
    if (!process.startDetached())
        return runerror::pathFileAccess();
    return std::nullopt;
#else
    // The desktop's opener reports by its exit status whether an application
    // took the file; it may also run as long as the editor does.
    return ExitWatch::start(program, command.arguments, context,
                            [onLateFailure = std::move(onLateFailure)](bool failed) {
                                if (failed && onLateFailure)
                                    onLateFailure(runerror::pathFileAccess());
                            });
#endif
}

}
