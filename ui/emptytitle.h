#pragma once
// A window whose title is meant to be empty. The toolkit puts the program's
// name in an empty title; the window system is given an empty one instead
// where it takes one (X11, Windows).
class QWidget;

// Call once the window exists natively (after winId()), before it shows.
void keepTitleEmpty(QWidget &window);
