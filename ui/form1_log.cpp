// "Voir" and "Vider" of the Log menu.
#include "ui/form1.h"

#include "log/eventlog.h"
#include "log/logviewer.h"
#include "ui/errorbox.h"

void Form1::visu_log_Click()
{
    // The editor runs on its own; only a failure to start it is reported.
    if (const MaybeError error = logviewer::open(eventlog::path(ctx_.m)))
        showHandlerError(ctx_.boxes, this, *error, QStringLiteral("visu_log_Click"));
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
