#pragma once
// Splits a text given in pieces of any size into lines, for reading a big
// log a piece at a time. Lines end at CR LF, lone LF or lone CR, also when
// the CR and the LF come in two pieces; a last line without an end counts
// once the text is known to end there.
#include "log/nextbyte.h"

#include <QByteArray>
#include <QByteArrayView>
#include <algorithm>
#include <utility>

class LineSplitter {
public:
    // What to read a file by: big enough that system calls cost nothing,
    // small enough to stay in the processor's cache while it is split.
    static constexpr qsizetype pieceSize = 256 * 1024;

    // Calls line(QByteArrayView) for every line this piece ends, empty lines
    // included. Stops at the first line for which it returns false, and
    // returns false then.
    template <typename Line>
    bool feed(QByteArrayView bytes, Line &&line)
    {
        const char *data = bytes.data();
        const qsizetype size = bytes.size();
        if (size == 0)
            return true;
        qsizetype start = 0;
        if (skipLf_) {
            // The LF of a CR LF cut between two pieces.
            skipLf_ = false;
            if (data[0] == '\n')
                start = 1;
        }
        NextByte nextCr(data, size, '\r');
        NextByte nextLf(data, size, '\n');
        while (start < size) {
            const qsizetype end = std::min(nextCr.from(start), nextLf.from(start));
            if (end == size) {
                partial_.append(data + start, size - start);
                break;
            }
            bool taken;
            if (partial_.isEmpty()) {
                taken = line(QByteArrayView(data + start, end - start));
            } else {
                partial_.append(data + start, end - start);
                taken = line(QByteArrayView(partial_));
                partial_.resize(0);
            }
            if (!taken)
                return false;
            start = end + 1;
            if (data[end] == '\r') {
                if (start == size)
                    skipLf_ = true;
                else if (data[start] == '\n')
                    ++start;
            }
        }
        return true;
    }

    // The text ends: its last line, when nothing ended it. Returns what
    // line() returned, or true when there was no such line.
    template <typename Line>
    bool finish(Line &&line)
    {
        const QByteArray last = std::exchange(partial_, QByteArray());
        return last.isEmpty() || line(QByteArrayView(last));
    }

private:
    QByteArray partial_;    // a line begun in an earlier piece
    bool skipLf_ = false;   // the earlier piece ended in CR
};
