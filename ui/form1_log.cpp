// "Voir" and "Vider" of the Log menu.
#include "ui/form1.h"

#include "log/eventlog.h"
#include "log/logviewer.h"
#include "ui/errorbox.h"

void Form1::visu_log_Click()
{
    // The editor runs on its own; a failure to start it is reported at once,
    // and an opener that finds no application for the log when it ends.
    const auto report = [this](const RunError &error) {
        showHandlerError(ctx_.boxes, this, error, QStringLiteral("visu_log_Click"));
    };
    if (const MaybeError error = logviewer::open(eventlog::path(ctx_.m), this, report))
        report(*error);
}

void Form1::kill_log_Click()
{
    const BoxAnswer answer =
        ctx_.boxes.message(this, QStringLiteral("Êtes-vous sûr ?"), QStringLiteral("Vider le log"),
                           BoxIcon::Question, BoxButtons::YesNo, BoxAnswer::Yes);
    if (answer != BoxAnswer::Yes)
        return;
    if (const MaybeError error = eventlog::vider_log(ctx_.m))
        showHandlerError(ctx_.boxes, this, *error, QStringLiteral("kill_log_Click"));
}
