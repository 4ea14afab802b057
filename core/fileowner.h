#pragma once
// Files the program writes anew (the host list saved through a temporary
// file, the backup copy) keep the owner and group of the file they stand
// for: a save made as root must not hand the user's list to root.
#include <QString>

namespace fileowner {

// Gives the open file `fd` the owner and group of `model`, when they differ
// and the system allows it; `withMode` also gives it the model's permission
// bits. Failures change nothing and are not reported: the content is what
// matters.
void copyFrom(int fd, const QString &model, bool withMode = false);

}
