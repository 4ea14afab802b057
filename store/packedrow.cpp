#include "store/packedrow.h"

namespace packedrow {

namespace {

// Deflate's best: a 258-byte match in a little over two bits.
constexpr qint64 deflateRatio = 1032;
constexpr qsizetype sizeBytes = 4;

}

QByteArray uncompressed(const QByteArray &row)
{
    if (row.size() <= sizeBytes)
        return {};
    quint64 announced = 0;
    for (qsizetype i = 0; i < sizeBytes; ++i)
        announced = announced << 8 | quint8(row.at(i));
    if (announced > quint64(row.size() - sizeBytes) * deflateRatio)
        return {};
    return qUncompress(row);
}

}
