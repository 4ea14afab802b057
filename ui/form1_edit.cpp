// Opening the host list editor.
#include "ui/form1.h"

#include "ui/form2.h"

#include <QPointer>

void Form1::edit_liste_Click()
{
    // The editor is modal; a second request queued before it opened finds it
    // still open and is dropped.
    if (ctx_.m.edition_en_cours)
        return;
    // On the heap: if the program ends while the editor is open, the main
    // window takes the editor down with it.
    QPointer<Form2> editor = new Form2(ctx_, this, this);
    editor->exec();   // the editor's unload reloads the table
    delete editor;
}
