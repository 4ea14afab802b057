#pragma once
// A window that changes the host list (the editor, the import): no check
// starts while it is open, and once it closes the main window's table is
// loaded again from the file.
#include "core/module1.h"

class Form1;

namespace listedit {

void begin(Module1 &m);
// reload: the list may have changed. The table is emptied, every machine's
// state forgotten, and loaded again on the reload path of the load sequence
// (a check of the old table ends without a word). Without it the table and
// its states stay as they are.
void end(Module1 &m, Form1 *mainWindow, bool reload);

}
