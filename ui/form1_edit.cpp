// Opening the host list editor.
#include "ui/form1.h"

void Form1::edit_liste_Click() {}
