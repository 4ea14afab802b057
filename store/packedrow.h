#pragma once
// A packed row's compressed bytes read back (qCompress's form: the size,
// four bytes big-endian, then the zlib stream). A damaged row may announce
// any size up to 4 GiB, which qUncompress would take at once: a size that
// deflate cannot reach from the bytes given marks the row as damaged.
#include <QByteArray>

namespace packedrow {

// Empty for a damaged row.
QByteArray uncompressed(const QByteArray &row);

}
