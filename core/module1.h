#pragma once
// The program's shared state: the data folder, the host table and the editor
// flag. One instance is made by main and handed to the windows.
#include <QList>
#include <QString>

struct t_machine {
    QString ip;
    QString desc;
    QString etat;   // "ok", "erreur", or empty: no previous state
};

class Module1 {
public:
    // The data folder with one trailing separator; every file is chemin + name.
    QString chemin;
    // The host table, in file order. Empty means "not dimensioned".
    QList<t_machine> tab_ip;
    // True while the host list editor is open.
    bool edition_en_cours = false;
    // The title of every box that gives none of its own.
    QString titreApplication;
    // Bumped whenever tab_ip is erased, so that a check cycle suspended in
    // its event processing notices that its table is gone.
    quint64 generationListe = 0;

    bool tab_ip_rempli() const { return !tab_ip.isEmpty(); }
    QString fichier(const QString &nom) const { return chemin + nom; }
    void effacerListe()
    {
        tab_ip.clear();
        ++generationListe;
    }
};
