#include "ui/analysispanel.h"

AnalysisPanel::AnalysisPanel(Context &ctx, QWidget *parent) : QWidget(parent), ctx_(ctx)
{
    setAutoFillBackground(true);
}

void AnalysisPanel::analyse_log_Click()
{
}
