// Writes the program's icon as a PNG of the given size, for the desktop's
// icon theme: render_icon <size> <file.png>
#include "ui/appicon.h"

#include <QString>
#include <cstdio>

int main(int argc, char *argv[])
{
    const int size = argc == 3 ? QString::fromLocal8Bit(argv[1]).toInt() : 0;
    if (size <= 0) {
        std::fputs("usage: render_icon <size> <file.png>\n", stderr);
        return 2;
    }
    if (!paintSentelloIcon(size).save(QString::fromLocal8Bit(argv[2]), "PNG")) {
        std::fprintf(stderr, "render_icon: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
