#pragma once
// The log analysis panel laid over the main window.
#include "ui/context.h"

#include <QWidget>

class AnalysisPanel final : public QWidget {
    Q_OBJECT
public:
    AnalysisPanel(Context &ctx, QWidget *parent);

    // "Analyser": reads the whole log into the two lists.
    void analyse_log_Click();

private:
    Context &ctx_;
};
