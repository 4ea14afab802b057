/*
 * Builds the two error texts from a RunError and shows them through the Boxes seam with the OK
 * button and the critical icon; the answer is dropped.
 */
#include "ui/errorbox.h"

#include "ui/boxes.h"

void showHandlerError(Boxes &boxes, QWidget *parent, const RunError &error,
                      const QString &handler)
{
    // The two-string arg fills %2 and %3 in one pass, so a "%3" inside the description stays as
    // written.
    boxes.message(parent,
                  QStringLiteral("Erreur n°%1 (%2) dans la procédure %3 de Feuille Form1")
                      .arg(error.number)
                      .arg(error.description, handler),
                  QStringLiteral("Erreur !"), BoxIcon::Critical);
}

void showShortError(Boxes &boxes, QWidget *parent, const RunError &error)
{
    boxes.message(parent, error.description, QStringLiteral("Erreur n°%1").arg(error.number),
                  BoxIcon::Critical);
}
