#pragma once
// Qt's own texts (the standard buttons "Oui", "Non", "Annuler", the context
// menus of text boxes) in French, as the rest of the program, whatever the
// language of the system.
class QCoreApplication;

// Loads Qt's French translation of its base texts and installs it in `app`.
// False when the translation is not installed (Debian: qt6-translations-l10n);
// Qt's texts then stay in English.
bool installQtFrenchTranslation(QCoreApplication &app);
