#pragma once
// Errors carried as values from core/ and log/ to the windows, numbered as in
// the classic run-time error table that the error boxes show.
#include <QFileDevice>
#include <QString>
#include <optional>

struct RunError {
    int number = 0;
    QString description;

    bool operator==(const RunError &) const = default;
};

using MaybeError = std::optional<RunError>;

namespace runerror {
RunError invalidArgument();   // 5
RunError overflow();          // 6
RunError outOfMemory();       // 7
RunError fileNotFound();      // 53
RunError ioError();           // 57
RunError diskFull();          // 61
RunError permissionDenied();  // 70
RunError pathFileAccess();    // 75
RunError pathNotFound();      // 76
// Any error number of the table, with its French description.
RunError fromNumber(int number);
// The nearest table entry for a file that could not be opened, read or written.
RunError fromFile(const QFileDevice &file);
// The same for the errno of a failed call on the file at `path`.
RunError fromErrno(int err, const QString &path);
}
