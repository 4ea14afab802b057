#pragma once
// Unsigned LEB128 varints, and signed ones zigzagged, for the store's
// packed rows.
#include <QByteArray>

namespace varint {

void put(QByteArray &out, quint64 value);
void putSigned(QByteArray &out, qint64 value);
// False at the end of the bytes or on a varint too long.
bool take(const QByteArray &in, qsizetype &at, quint64 &value);
bool takeSigned(const QByteArray &in, qsizetype &at, qint64 &value);

}
