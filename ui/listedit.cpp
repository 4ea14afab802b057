/*
 * Brackets a window that changes the host list: begin raises the module's editing flag, and end
 * reloads the table only when asked, then lowers it.
 */
#include "ui/listedit.h"

#include "ui/form1.h"

namespace listedit {

void begin(Module1 &m)
{
    m.edition_en_cours = true;
}

void end(Module1 &m, Form1 *mainWindow, bool reload)
{
    if (reload) {
        if (mainWindow)
            mainWindow->reloadTable();
        else
            m.effacerListe();
    }
    m.edition_en_cours = false;
}

}
