#pragma once
// The log analysis panel laid over the main window: the changes to "erreur"
// on the left in red, the changes to "ok" on the right in blue, and a detail
// box that shows a chosen entry whole.
#include "ui/analysisreading.h"
#include "ui/context.h"

#include <QHash>
#include <QRectF>
#include <QWidget>

class AnalysisListModel;
class QLabel;
class QLineEdit;
class QListView;
class QPushButton;

class AnalysisPanel final : public QWidget {
    Q_OBJECT
public:
    AnalysisPanel(Context &ctx, QWidget *parent);

    // "Analyser": reads the whole log into the two lists. The log is read off
    // the window thread; the panel shows once the lists are ready.
    void analyse_log_Click();
    bool isReading() const { return reading_.running(); }
    // What reads the log (a seam for tests).
    void setReader(AnalysisReading::Reader reader) { reading_.setReader(std::move(reader)); }
    // An entry chosen by a click or with the arrow keys.
    void List1_Click();
    void List2_Click();
    // A click on the panel's own background.
    void Picture2_Click();
    // "x".
    void Command7_Click();

    // Designed geometry of a control, in twips relative to the panel.
    QRectF twipsOf(const QWidget *control) const { return twips_.value(control); }

    // Controls, named as the program refers to them.
    QLabel *Label4 = nullptr;
    QLabel *Label5 = nullptr;
    QListView *List1 = nullptr;
    QListView *List2 = nullptr;
    QLineEdit *Text1 = nullptr;
    QPushButton *Command7 = nullptr;
    AnalysisListModel *erreurs = nullptr;   // behind List1
    AnalysisListModel *oks = nullptr;       // behind List2

protected:
    void hideEvent(QHideEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void place(QWidget *control, const QRectF &tw);
    QLabel *makeCaption(const char *name, const QString &caption, const QColor &colour,
                        const QRectF &tw);
    QListView *makeList(const char *name, AnalysisListModel *model, const QRectF &tw);
    void showResult();
    void showEntry(QListView *list, QLabel *caption);
    bool onBackground(const QPointF &pos) const;

    Context &ctx_;
    AnalysisReading reading_;
    QHash<const QWidget *, QRectF> twips_;
    bool pressedOnBackground_ = false;
};
