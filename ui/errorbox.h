#pragma once
// The two forms of error box shown for unexpected failures.
#include "core/runerror.h"

class Boxes;
class QWidget;

// "Erreur n°<n> (<description>) dans la procédure <handler> de Feuille Form1",
// titled "Erreur !", critical icon.
void showHandlerError(Boxes &boxes, QWidget *parent, const RunError &error,
                      const QString &handler);
// The description as text, "Erreur n°<n>" as title, critical icon.
void showShortError(Boxes &boxes, QWidget *parent, const RunError &error);
