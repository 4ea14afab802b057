// The check cycle and the commands that schedule it.
#include "ui/form1.h"

void Form1::actu() {}
void Form1::Command1_Click() {}
void Form1::Timer1_Timer() {}
void Form1::Command4_Click() {}
void Form1::Command5_Click() {}
void Form1::maj_ttdesuite_Click() {}
void Form1::maj_mnu_liste_Click() {}
void Form1::interval_maj_Click() {}
