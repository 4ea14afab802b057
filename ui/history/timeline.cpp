#include "ui/history/timeline.h"

#include <QPainter>
#include <algorithm>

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

}

void paint(QPainter &painter, const QRect &rect, const history::Row &row, history::Period period)
{
    painter.fillRect(rect, unknownColour);
    // Outages on top, so that a short one is never hidden by the time around
    // it. Stretches that meet on screen are drawn as one: a long log has
    // thousands a row.
    for (history::State state : {history::State::Up, history::State::Down}) {
        const QColor colour = state == history::State::Up ? upColour : downColour;
        int drawnLeft = 0, drawnRight = -1;
        auto flush = [&] {
            if (drawnRight >= drawnLeft)
                painter.fillRect(QRect(drawnLeft, rect.top(), drawnRight - drawnLeft, rect.height()), colour);
        };
        for (const history::Span &span : row.spans) {
            if (span.state != state)
                continue;
            const auto [left, right] = edges(span.from, span.to, rect, period, state == history::State::Down ? 2 : 1);
            if (drawnRight >= drawnLeft && left <= drawnRight) {
                drawnRight = std::max(drawnRight, right);
                continue;
            }
            flush();
            drawnLeft = left;
            drawnRight = right;
        }
        flush();
    }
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
