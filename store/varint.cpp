/*
 * Writes and reads LEB128 varints, seven bits a byte with the low group first and the high bit set
 * on every byte but the last; signed values are zigzagged first so small magnitudes stay short.
 */
#include "store/varint.h"

namespace varint {

void put(QByteArray &out, quint64 value)
{
    while (value >= 0x80) {
        out.append(char((value & 0x7f) | 0x80));
        value >>= 7;
    }
    out.append(char(value));
}

void putSigned(QByteArray &out, qint64 value)
{
    // Zigzag maps 0, -1, 1, -2 to 0, 1, 2, 3.
    put(out, (quint64(value) << 1) ^ quint64(value >> 63));
}

bool take(const QByteArray &in, qsizetype &at, quint64 &value)
{
    value = 0;
    for (int shift = 0; shift < 64 && at < in.size(); shift += 7) {
        const quint8 byte = quint8(in.at(at++));
        value |= quint64(byte & 0x7f) << shift;
        if (!(byte & 0x80))
            return true;
    }
    return false;
}

bool takeSigned(const QByteArray &in, qsizetype &at, qint64 &value)
{
    quint64 raw = 0;
    if (!take(in, at, raw))
        return false;
    value = qint64(raw >> 1) ^ -qint64(raw & 1);
    return true;
}

}
