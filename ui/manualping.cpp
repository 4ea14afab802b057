// The probe as the windows use it, and the two manual ping commands.
#include "ui/form1.h"

QString Form1::ping_ip(const QString &address)
{
    const QString result = ctx_.probe.ping_ip(address);
    if (result.isEmpty())
        ctx_.boxes.message(this, QStringLiteral("Unable to Create File Handle"),
                           ctx_.m.titreApplication, BoxIcon::None);
    return result;
}

void Form1::ping_Click() {}
void Form1::ping_mahcine_mnu_Click() {}
