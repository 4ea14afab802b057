// Opening "Importer des machines".
#include "ui/form1.h"

#include "ui/importwindow.h"

#include <QPointer>

void Form1::importMachines()
{
    // As for the editor: one window changing the list at a time.
    if (ctx_.m.edition_en_cours)
        return;
    QPointer<ImportWindow> window = new ImportWindow(ctx_, this, this);
    window->exec();   // closing it reloads the table when the list changed
    delete window;
}
