#include "ui/singlelinevalidator.h"

#include "hosts/hostlistfile.h"

#include <algorithm>

QValidator::State SingleLineValidator::validate(QString &input, int &pos) const
{
    const QString line = hostlistfile::singleLine(input);
    if (line != input) {
        // The cursor stays after what was typed or pasted.
        pos = int(std::min(hostlistfile::singleLine(input.left(pos)).size(), line.size()));
        input = line;
    }
    return Acceptable;
}
