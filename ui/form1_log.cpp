// "Voir" and "Vider" of the Log menu.
#include "ui/form1.h"

void Form1::visu_log_Click() {}
void Form1::kill_log_Click() {}
