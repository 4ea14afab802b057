// "Analyser": the log analysis panel, its lists and the detail of an entry.
#include "log/eventlog.h"
#include "tests/support/analysisfixture.h"
#include "tests/support/fakes.h"
#include "ui/analysislistmodel.h"
#include "ui/analysispanel.h"
#include "ui/twips.h"

#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QScrollBar>
#include <QtTest>

using namespace analysisfixture;

// Qt Test runs each private slot below as one test; each builds its own Window, so no state
// carries from one test to the next.
class TestAnalysisPanel : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls this once before the first test, so the French captions checked below are read
    // under the same locale setting in every test.
    void initTestCase() { useFrenchLocale(); }
    void panelAtCreation();
    void clickShowsEntryInListColour();
    void arrowKeysShowTheEntry();
    void backgroundClickHidesDetail();
    void analyserLeavesDetailAsItIs();
    void closeThenAnalyseAgain();
    void hidingReleasesTheLists();
    // Supplies one row per case; Qt Test runs longEntriesShowAlike once for each row.
    void longEntriesShowAlike_data();
    void longEntriesShowAlike();
};

// True when the widget, rendered, has a pixel close to this colour.
static bool paintsColour(QWidget *widget, const QColor &colour)
{
    // grab() renders the widget into a pixmap, so the check sees the colour the style actually
    // painted; the scan stops at the first matching pixel.
    const QImage image = widget->grab().toImage();
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // Each channel must lie within 60 of the target: against pure red (255, 0, 0), a pixel
            // (200, 30, 30) matches (differences 55, 30, 30), but (180, 0, 0) does not (difference
            // 75).
            if (qAbs(c.red() - colour.red()) < 60 && qAbs(c.green() - colour.green()) < 60
                && qAbs(c.blue() - colour.blue()) < 60)
                return true;
        }
    // A widget with nothing near the colour, or one that grabs to an empty image, gives false.
    return false;
}

void TestAnalysisPanel::panelAtCreation()
{
    Window w;
    AnalysisPanel *p = w.panel;
    // The panel exists from the start but stays hidden until an analysis shows it.
    QVERIFY(p->isHidden());
    // Sizes are written in twips and converted with twips::toPixels, so the expected pixels follow
    // whatever scale that conversion uses.
    QCOMPARE(p->size(), QSize(twips::toPixels(8200), twips::toPixels(4215)));

    // Each rectangle is in twips as (x, y, width, height); converted, it must equal the control's
    // pixel geometry.
    const QList<QPair<QWidget *, QRectF>> designed{
        {p->List1, {120, 360, 3855, 3540}},
        {p->List2, {4200, 360, 3855, 3540}},
        {p->Text1, {1440, 1920, 5895, 285}},
        {p->Command7, {8040, 0, 135, 195}},
    };
    for (const auto &[control, tw] : designed) {
        // Geometry is relative to the parent, so each control must sit directly on the panel for
        // the twips positions to hold.
        QCOMPARE(control->parentWidget(), p);
        QCOMPARE(control->geometry(), twips::toPixels(tw));
    }
    // The labels are checked by position only, since their size follows their text.
    QCOMPARE(p->Label4->pos(), QPoint(twips::toPixels(120), twips::toPixels(120)));
    QCOMPARE(p->Label5->pos(), QPoint(twips::toPixels(4200), twips::toPixels(120)));

    // The object names are kept as designed; longEntriesShowAlike also prints them in its failure
    // messages.
    QCOMPARE(p->Label4->objectName(), QStringLiteral("Label4"));
    QCOMPARE(p->Label5->objectName(), QStringLiteral("Label5"));
    QCOMPARE(p->List1->objectName(), QStringLiteral("List1"));
    QCOMPARE(p->List2->objectName(), QStringLiteral("List2"));
    QCOMPARE(p->Text1->objectName(), QStringLiteral("Text1"));
    QCOMPARE(p->Command7->objectName(), QStringLiteral("Command7"));

    QCOMPARE(p->Label4->text(), QStringLiteral("ERREURS :"));
    QCOMPARE(p->Label5->text(), QStringLiteral("OK :"));
    QCOMPARE(p->Label4->palette().color(QPalette::WindowText), red);
    QCOMPARE(p->Label5->palette().color(QPalette::WindowText), blue);
    // What is painted, not only what the palette says.
    QVERIFY(paintsColour(p->Label4, red));
    QVERIFY(paintsColour(p->Label5, blue));
    QVERIFY(p->Label4->font().bold());
    QVERIFY(p->Label5->font().bold());
    // The point size is compared exactly, with no tolerance.
    QCOMPARE(p->Label4->font().pointSizeF(), 8.25);
    QVERIFY(!p->Label4->autoFillBackground());
    QCOMPARE(p->Command7->text(), QStringLiteral("x"));

    // The detail box starts hidden and empty; only choosing an entry fills and shows it.
    QVERIFY(p->Text1->isHidden());
    QVERIFY(p->Text1->text().isEmpty());
    for (QListView *list : {p->List1, p->List2}) {
        QCOMPARE(list->selectionMode(), QAbstractItemView::SingleSelection);
        QVERIFY(list->uniformItemSizes());
        QCOMPARE(list->model()->rowCount(), 0);
    }
}

void TestAnalysisPanel::clickShowsEntryInListColour()
{
    Window w;
    w.showForm();
    // The analysis splits entries by suffix: the two toErreur lines go to List1 in file order, the
    // one toOk line goes to List2.
    w.writeLog(logOf({entry("10.0.0.1", "A") + toErreur, entry("10.0.0.2", "B") + toErreur,
                      entry("10.0.0.3", "C") + toOk}));
    w.analyse();
    AnalysisPanel *p = w.panel;

    // Row 0 of List2 is C, the only ok entry; the detail shows the entry without its suffix, in
    // the blue of the OK caption.
    w.clickRow(p->List2, 0);
    QVERIFY(p->Text1->isVisible());
    QCOMPARE(p->Text1->text(), entry("10.0.0.3", "C"));
    QCOMPARE(textColour(p->Text1), blue);

    // Row 1 of List1 is B, the second error; the detail turns red and the current row follows the
    // click.
    w.clickRow(p->List1, 1);
    QVERIFY(p->Text1->isVisible());
    QCOMPARE(p->Text1->text(), entry("10.0.0.2", "B"));
    QCOMPARE(textColour(p->Text1), red);
    QCOMPARE(p->List1->currentIndex().row(), 1);
}

void TestAnalysisPanel::arrowKeysShowTheEntry()
{
    Window w;
    w.showForm();
    w.writeLog(logOf({entry("10.0.0.1", "A") + toOk, entry("10.0.0.2", "B") + toOk,
                      entry("10.0.0.3", "C") + toOk}));
    w.analyse();
    AnalysisPanel *p = w.panel;
    w.clickRow(p->List2, 0);
    // Moving the current row with the keyboard updates the detail as a click does: Down goes from
    // A to B, End to C, Up back to B.
    QTest::keyClick(p->List2, Qt::Key_Down);
    QCOMPARE(p->Text1->text(), entry("10.0.0.2", "B"));
    QTest::keyClick(p->List2, Qt::Key_End);
    QCOMPARE(p->Text1->text(), entry("10.0.0.3", "C"));
    QTest::keyClick(p->List2, Qt::Key_Up);
    QCOMPARE(p->Text1->text(), entry("10.0.0.2", "B"));
    QCOMPARE(textColour(p->Text1), blue);
}

void TestAnalysisPanel::backgroundClickHidesDetail()
{
    Window w;
    w.showForm();
    w.writeLog(logOf({entry("10.0.0.1", "A") + toErreur}));
    w.analyse();
    AnalysisPanel *p = w.panel;
    w.clickRow(p->List1, 0);
    QVERIFY(p->Text1->isVisible());

    // Clicks on the panel's controls are theirs, not the panel's.
    QTest::mouseClick(p->Label4, Qt::LeftButton);
    // Neither label click hides the detail, since the labels take those clicks.
    QTest::mouseClick(p->Label5, Qt::LeftButton);
    QVERIFY(p->Text1->isVisible());
    // A right click is no click.
    const QPoint between(twips::toPixels(4088), twips::toPixels(3000));
    QVERIFY(!p->childAt(between));
    QTest::mouseClick(p, Qt::RightButton, {}, between);
    QVERIFY(p->Text1->isVisible());

    // A left click on the background hides the detail but keeps its text, and the panel itself
    // stays shown.
    QTest::mouseClick(p, Qt::LeftButton, {}, between);
    QVERIFY(p->Text1->isHidden());
    QCOMPARE(p->Text1->text(), entry("10.0.0.1", "A"));
    QVERIFY(p->isVisible());

    // Choosing the same entry again shows it again.
    w.clickRow(p->List1, 0);
    // Choosing the same entry, row 0, shows the hidden detail again.
    QVERIFY(p->Text1->isVisible());
}

void TestAnalysisPanel::analyserLeavesDetailAsItIs()
{
    Window w;
    w.showForm();
    w.writeLog(logOf({entry("10.0.0.1", "A") + toErreur}));
    w.analyse();
    AnalysisPanel *p = w.panel;
    w.clickRow(p->List1, 0);

    // The second analysis replaces both lists, yet the detail keeps showing A in red from the
    // earlier choice.
    w.writeLog(logOf({entry("10.0.0.2", "B") + toOk}));
    w.analyse();
    QVERIFY(p->Text1->isVisible());
    QCOMPARE(p->Text1->text(), entry("10.0.0.1", "A"));
    QCOMPARE(textColour(p->Text1), red);
    QCOMPARE(entries(p->List1), QStringList());
    QCOMPARE(entries(p->List2), QStringList{entry("10.0.0.2", "B")});
}

void TestAnalysisPanel::closeThenAnalyseAgain()
{
    Window w;
    w.showForm();
    w.writeLog(logOf({entry("10.0.0.1", "A") + toErreur, entry("10.0.0.2", "B") + toOk}));
    w.analyse();
    AnalysisPanel *p = w.panel;
    w.clickRow(p->List2, 0);
    QVERIFY(p->Text1->isVisible());

    // The "x" button hides the panel, and the detail with it.
    QTest::mouseClick(p->Command7, Qt::LeftButton);
    QVERIFY(p->isHidden());
    QVERIFY(p->Text1->isHidden());

    // The line is appended to the log from the first analysis, so A is now both an error (first
    // line) and an ok (last line); List2 then holds B before A, in file order.
    QVERIFY(!eventlog::ecrire_log(w.env.m, entry("10.0.0.1", "A") + toOk));
    w.analyse();
    QVERIFY(p->isVisible());
    // Showing the panel again through an analysis does not bring back the detail hidden by "x".
    QVERIFY(p->Text1->isHidden());
    QCOMPARE(entries(p->List1), QStringList{entry("10.0.0.1", "A")});
    QCOMPARE(entries(p->List2), (QStringList{entry("10.0.0.2", "B"), entry("10.0.0.1", "A")}));
    // After an analysis the caption carries the count: two ok entries give "OK (2) :".
    QCOMPARE(p->Label5->text(), QStringLiteral("OK (2) :"));
}

// Closed with "x", the panel lets its lists go; the captions stay, and the
// next "Analyser" reads the log afresh. The window itself hiding (minimised)
// takes nothing away.
void TestAnalysisPanel::hidingReleasesTheLists()
{
    Window w;
    w.showForm();
    w.writeLog(logOf({entry("10.0.0.1", "A") + toErreur, entry("10.0.0.2", "B") + toOk}));
    w.analyse();
    AnalysisPanel *p = w.panel;

    // Hiding the whole window keeps the panel's entries: erreurs still counts one.
    w.form.hide();
    QCOMPARE(p->erreurs->count(), 1);
    w.showForm();
    QVERIFY(p->isVisible());
    QCOMPARE(entries(p->List1), QStringList{entry("10.0.0.1", "A")});

    QTest::mouseClick(p->Command7, Qt::LeftButton);
    QVERIFY(p->isHidden());
    // After "x", the entry stores and both list models are empty, while the captions keep the
    // counts from the last analysis.
    QCOMPARE(p->erreurs->count(), 0);
    QCOMPARE(p->oks->count(), 0);
    QCOMPARE(p->List1->model()->rowCount(), 0);
    QCOMPARE(p->List2->model()->rowCount(), 0);
    QCOMPARE(p->Label4->text(), QStringLiteral("ERREURS (1) :"));
    QCOMPARE(p->Label5->text(), QStringLiteral("OK (1) :"));
}

void TestAnalysisPanel::longEntriesShowAlike_data()
{
    QTest::addColumn<bool>("longFirst");
    // others is the number of short entries of each kind: 1 keeps the list short, 400 makes it
    // scroll vertically.
    QTest::addColumn<int>("others");
    QTest::newRow("long entry first") << true << 1;
    QTest::newRow("long entry after a short one") << false << 1;
    QTest::newRow("long entry first, list scrolls") << true << 400;
    QTest::newRow("long entry last, list scrolls") << false << 400;
}

// An entry wider than its list is cut at the list's edge in both lists alike,
// wherever it stands: no list scrolls sideways (the detail box shows it whole).
void TestAnalysisPanel::longEntriesShowAlike()
{
    QFETCH(bool, longFirst);
    QFETCH(int, others);
    Window w;
    w.showForm();
    // Repeated four times, the description is far wider than a list's 3855 twips.
    const QString longDesc = QStringLiteral("Salle serveurs du deuxième étage, baie 4, ").repeated(4);
    QStringList lines;
    const QList<QPair<QString, QString>> kinds{{toErreur, "erreur"}, {toOk, "ok"}};
    // The same order is built first for errors, then for oks, so both lists hold the long entry at
    // the same row.
    for (const auto &kind : kinds) {
        const QString shortLine = entry("10.0.0.1", "A") + kind.first;
        const QString longLine = entry("10.0.0.2", longDesc) + kind.first;
        if (longFirst)
            lines << longLine;
        for (int i = 0; i < others; ++i)
            lines << shortLine;
        if (!longFirst)
            lines << longLine;
    }
    w.writeLog(logOf(lines));
    w.analyse();
    // With longFirst the long entry is row 0; otherwise it follows all the short ones, e.g. row
    // 400 when others is 400.
    const int longRow = longFirst ? 0 : others;
    for (QListView *list : {w.panel->List1, w.panel->List2}) {
        QVERIFY(list->isVisible());
        // The model keeps the full text; only the view cuts it.
        QCOMPARE(list->model()->index(longRow, 0).data().toString(), entry("10.0.0.2", longDesc));
        // Neither the scroll bar nor its range may exist: a maximum of 0 means the view has no
        // width to scroll to.
        QVERIFY2(!list->horizontalScrollBar()->isVisible(), qPrintable(list->objectName()));
        QCOMPARE(list->horizontalScrollBar()->maximum(), 0);
        // Scrolled to the first row and to the long row in turn, each item's rectangle must end
        // inside the viewport, so item width is clipped to the list.
        for (int row : {0, longRow}) {
            list->scrollTo(list->model()->index(row, 0));
            const QRect r = list->visualRect(list->model()->index(row, 0));
            QVERIFY2(r.right() < list->viewport()->width(), qPrintable(list->objectName()));
        }
        QCOMPARE(list->textElideMode(), Qt::ElideRight);
    }
}

// QTEST_MAIN supplies main(); the .moc include is needed because the Q_OBJECT class is declared in
// this .cpp file.
QTEST_MAIN(TestAnalysisPanel)
#include "tst_analysis_panel.moc"
