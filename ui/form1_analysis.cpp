/*
 * Forwards the main window's analyse-log command to Picture2.
 */
#include "ui/analysispanel.h"
#include "ui/form1.h"

void Form1::analyse_log_Click()
{
    Picture2->analyse_log_Click();
}
