#pragma once
// Opens a data file only when it is an ordinary file. A FIFO, a device or a
// socket at a data file's name (planted, or made by mistake) would block the
// open or the read, or swallow what is written: it is refused at once, with
// the error a folder at that name gets.
#include "core/runerror.h"

#include <QFile>

namespace regularfile {

// Opens `file` (named `path`) with `mode` as QFile::open would, creating
// the file when `mode` writes; never waits on whatever is at the name.
MaybeError open(QFile &file, const QString &path, QIODevice::OpenMode mode);

}
