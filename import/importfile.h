#pragma once
// Reading a text or CSV file to import. Runs off the window thread: it may
// be large, slow or not a text at all.
#include "core/runerror.h"

#include <QString>

namespace importfile {

// Larger files are not read: a list of every machine the table can hold
// takes well under this.
inline constexpr qint64 maxBytes = 4 * 1024 * 1024;
// Nor a file with a line of more characters: no list has one, and laying
// out a line of megabytes in the text box would hold the window.
inline constexpr qint64 maxLineBytes = 64 * 1024;

struct Read {
    enum class Status { Ok, Error, TooLarge, NotText, LongLine };
    Status status = Status::Ok;
    QString text;          // Ok: the file decoded
    MaybeError error;      // Error: why it could not be read
    int line = 0;          // LongLine: the first one too long, from 1
};

// After a byte-order mark, UTF-8, UTF-16 LE or UTF-16 BE as it says (a
// spreadsheet's "Unicode text" export); without one, UTF-8 when the bytes
// are valid UTF-8, Windows-1252 otherwise, as the list itself. The mark is
// dropped. A NUL character marks a binary file. Only an ordinary file is
// read.
Read read(const QString &path);

}
