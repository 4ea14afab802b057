#pragma once
#include <QFontMetrics>
#include <QLabel>

// A caption in a fixed place must fit it whatever the desktop's font: the
// font is made smaller, down to 6 points, until the text fits.
inline void fitTextToWidth(QLabel *label)
{
    QFont font = label->font();
    while (font.pointSizeF() > 6
           && QFontMetrics(font).horizontalAdvance(label->text()) > label->width())
        font.setPointSizeF(font.pointSizeF() - 0.5);
    label->setFont(font);
}
