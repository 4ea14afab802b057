#include "ui/history/timeline.h"

#include <QPainter>
#include <algorithm>
#include <array>
#include <vector>

namespace timeline {

namespace {

// Pixel edges of a stretch; a stretch too short to see still gets pixels.
std::pair<int, int> edges(qint64 from, qint64 to, const QRect &rect, history::Period p, int minWidth)
{
    const qint64 length = std::max<qint64>(1, p.to - p.from);
    auto x = [&](qint64 t) {
        t = std::clamp(t, p.from, p.to);
        return rect.left() + int(double(t - p.from) * rect.width() / double(length));
    };
    int left = x(from);
    int right = x(to);
    if (right - left < minWidth)
        right = std::min(rect.left() + rect.width(), left + minWidth);
    return {left, right};
}

// The share of one pixel column's time the machine was down and up, and
// whether any outage, however short, falls in it.
struct Column {
    double down = 0;
    double up = 0;
    bool anyDown = false;
};

std::vector<Column> columns(const history::Row &row, history::Period p, int width)
{
    std::vector<Column> result(size_t(std::max(0, width)));
    if (width <= 0)
        return result;
    const double perMs = width / double(std::max<qint64>(1, p.to - p.from));
    const auto at = [&](qint64 t) { return std::min(double(width), double(std::clamp(t, p.from, p.to) - p.from) * perMs); };
    for (const history::Span &span : row.spans) {
        if (span.state == history::State::Unknown || span.to < p.from || span.from > p.to)
            continue;
        const bool down = span.state == history::State::Down;
        double a = at(span.from);
        const double b = at(span.to);
        if (down)
            result[size_t(std::min(width - 1, int(a)))].anyDown = true;
        while (a < b) {
            const int c = int(a);
            const double end = std::min(b, double(c + 1));
            Column &column = result[size_t(c)];
            (down ? column.down : column.up) += end - a;
            column.anyDown = column.anyDown || down;
            a = end;
        }
    }
    return result;
}

// Pixel heights of the down, up and unknown parts of a column of `height`:
// the largest remainders take the pixels left after rounding down, so that
// the parts fill the column and stay in proportion; any down time shows.
std::array<int, 3> heights(const Column &column, int height)
{
    const double down = std::clamp(column.down, 0.0, 1.0);
    const double up = std::clamp(column.up, 0.0, 1.0 - down);
    const std::array<double, 3> ideal{down * height, up * height, (1.0 - down - up) * height};
    std::array<int, 3> px{};
    int used = 0;
    for (size_t i = 0; i < 3; ++i) {
        px[i] = int(ideal[i]);
        used += px[i];
    }
    for (; used < height; ++used) {
        size_t most = 0;
        for (size_t i = 1; i < 3; ++i)
            if (ideal[i] - px[i] > ideal[most] - px[most])
                most = i;
        ++px[most];
    }
    const int minDown = std::min(height, 2);
    if (column.anyDown && px[0] < minDown) {
        const size_t from = px[1] >= px[2] ? 1 : 2;
        const int moved = std::min(minDown - px[0], px[from]);
        px[from] -= moved;
        px[0] += moved;
    }
    return px;
}

}

void paint(QPainter &painter, const QRect &rect, const history::Row &row, history::Period period)
{
    const std::vector<Column> shares = columns(row, period, rect.width());
    // Columns alike are drawn as one: a long stretch of one state is one
    // rectangle, not hundreds.
    const auto draw = [&](int left, int right, const std::array<int, 3> &px) {
        if (right <= left)
            return;
        int y = rect.top();
        const auto part = [&](int h, const QColor &colour) {
            if (h > 0)
                painter.fillRect(QRect(rect.left() + left, y, right - left, h), colour);
            y += h;
        };
        part(px[2], unknownColour);
        part(px[1], upColour);
        part(px[0], downColour);
    };
    int runStart = 0;
    std::array<int, 3> runHeights{0, 0, rect.height()};
    for (int x = 0; x < int(shares.size()); ++x) {
        const std::array<int, 3> px = heights(shares[size_t(x)], rect.height());
        if (px == runHeights)
            continue;
        draw(runStart, x, runHeights);
        runStart = x;
        runHeights = px;
    }
    draw(runStart, int(shares.size()), runHeights);
}

std::optional<history::Outage> outageAt(int x, const QRect &rect, const history::Row &row,
                                        history::Period period)
{
    for (const history::Outage &outage : row.outages) {
        const auto [left, right] = edges(outage.from, outage.to, rect, period, 3);
        if (x >= left - 1 && x <= right + 1)
            return outage;
    }
    return std::nullopt;
}

QString outageText(const history::Outage &outage)
{
    return QStringLiteral("Panne du %1 au %2 (%3)")
        .arg(history::dateTimeText(outage.from), history::dateTimeText(outage.to),
             history::durationText(outage.downMs));
}

}
