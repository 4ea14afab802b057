#pragma once
#include <QIcon>

// The window icon: a black check mark on a transparent background.
QIcon sentelloIcon();
