#pragma once
// Finds the next occurrence of one byte from a position on, for splitting a
// log into lines. The position found is kept and reused until the scan
// passes it, so each byte of the text is searched at most once per kind of
// line end, whatever the mix of ends.
#include <QtGlobal>
#include <cstring>

class NextByte {
public:
    NextByte(const char *data, qsizetype size, char byte) : data_(data), size_(size), byte_(byte) {}

    // The next occurrence at or after `start`, or the text's size.
    qsizetype from(qsizetype start)
    {
        if (found_ < start) {
            const void *hit = std::memchr(data_ + start, byte_, size_t(size_ - start));
            found_ = hit ? static_cast<const char *>(hit) - data_ : size_;
        }
        return found_;
    }

private:
    const char *data_;
    qsizetype size_;
    char byte_;
    qsizetype found_ = -1;
};
