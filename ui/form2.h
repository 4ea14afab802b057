#pragma once
// The host list editor "Liste des adresses": a modal tool window in which the
// operator adds, changes and removes machines. Every change is written to
// ips.txt at once; closing the editor reloads the main window's table.
#include "ui/context.h"

#include <QDialog>
#include <QHash>
#include <QPointer>
#include <QRectF>

class Form1;
class HostListEditorModel;
class QLabel;
class QLineEdit;
class QListView;
class QPushButton;

class Form2 final : public QDialog {
    Q_OBJECT
public:
    // mainWindow: the window whose table is emptied and loaded again when the
    // editor closes; null when there is none (the rest of the unload still runs).
    Form2(Context &ctx, Form1 *mainWindow, QWidget *parent = nullptr);
    ~Form2() override;

    // The save: rewrites ips.txt with the entry rows of List1.
    void MAJ_TXT();

    void Command1_Click();   // "Ajouter"
    void Command3_Click();   // "Modif."
    void Command2_Click();   // "Supprimer", also Delete in List1
    void Command4_Click();   // "Retour"
    void List1_SelectionChanged();

    // False when ips.txt exists but could not be read at this opening: the
    // editor then refuses every change, so that nothing it does can replace
    // a list it could not show.
    bool modifiable() const { return modifiable_; }
    // Designed geometry of a control, in twips.
    QRectF twipsOf(const QWidget *control) const { return twips_.value(control); }
    // The selected row of List1, or -1.
    int selectedRow() const;

    // Controls, named as the program refers to them.
    QLabel *Label1 = nullptr;
    QLabel *Label2 = nullptr;
    QLineEdit *Text1 = nullptr;
    QLineEdit *Text2 = nullptr;
    QPushButton *Command1 = nullptr;
    QListView *List1 = nullptr;
    HostListEditorModel *listModel = nullptr;
    QLineEdit *Text3 = nullptr;
    QPushButton *Command3 = nullptr;
    QPushButton *Command2 = nullptr;
    QPushButton *Command4 = nullptr;

public slots:
    // Every way of closing ends here: "Retour", Esc, the close box.
    void done(int result) override;

protected:
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildControls();
    void place(QWidget *control, const QRectF &tw);
    void Form_Load();
    void Form_Unload();
    QString ipsTxt() const;

    Context &ctx_;
    QPointer<Form1> mainWindow_;
    QHash<const QWidget *, QRectF> twips_;
    bool modifiable_ = true;
    bool unloaded_ = false;
};
