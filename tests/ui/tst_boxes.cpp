// The real message and input boxes: their texts are shown as typed, never
// as rich text, and Qt's own buttons and text box menus read in French.
#include "ui/boxes.h"
#include "ui/qttranslation.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QTimer>
#include <QtTest>
#include <functional>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

// Runs `look` on the modal box once it is open, then closes it with Esc.
void whileOpen(const std::function<void(QDialog *)> &look)
{
    // The box call blocks in its own event loop, so the timer is queued first and fires once that
    // loop runs with the box open.
    QTimer::singleShot(0, [look] {
        // The open box is the active modal widget; reject() closes it as Esc would, letting the
        // blocking call return.
        auto *box = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        QVERIFY(box);
        look(box);
        box->reject();
    });
}

// The buttons' texts, without their shortcut marks, left to right.
QStringList buttonTexts(const QDialog *box)
{
    // Sorting by x gives on-screen order, whatever order the platform lays the buttons out in.
    QList<QAbstractButton *> buttons = box->findChild<QDialogButtonBox *>()->buttons();
    std::sort(buttons.begin(), buttons.end(), [](const QAbstractButton *a, const QAbstractButton *b) {
        return a->x() < b->x();
    });
    QStringList texts;
    // Shortcut marks are dropped, so "&Oui" reads "Oui".
    for (const QAbstractButton *button : buttons)
        texts << button->text().remove(u'&');
    return texts;
}

}

class BoxesTest : public QObject {
    Q_OBJECT
private slots:
    // Installed once for all tests; if the translation cannot be installed, the suite fails here
    // rather than in each button check.
    void initTestCase() { QVERIFY(installQtFrenchTranslation(*qApp)); }
    void messageTextIsPlain_data();
    void messageTextIsPlain();
    void inputPromptIsPlain();
    void buttonsInFrench_data();
    void buttonsInFrench();
    void textBoxMenuInFrench();
};

void BoxesTest::messageTextIsPlain_data()
{
    QTest::addColumn<QString>("text");
    // Each row holds markup that would change what is shown if the label read it as rich text.
    QTest::newRow("bold") << u"Supprimer '10.0.0.1;<b>x</b>' ?"_s;
    QTest::newRow("image") << u"Ping de <img src=\"/etc/passwd\"> fait en 3 ms"_s;
    QTest::newRow("link") << u"<a href=\"http://192.0.2.1/\">ici</a>"_s;
    QTest::newRow("entity") << u"Erreur, impossible de pinguer &lt;1&gt; &amp;"_s;
    QTest::newRow("html document") << u"<html><body><h1>x</h1></body></html>"_s;
}

void BoxesTest::messageTextIsPlain()
{
    QFETCH(QString, text);
    RealBoxes real;
    Boxes &boxes = real;
    QString shown;
    Qt::TextFormat format = Qt::AutoText;
    whileOpen([&](QDialog *box) {
        // qt_msgbox_label is the object name QMessageBox gives its text label.
        const auto *label = box->findChild<QLabel *>(u"qt_msgbox_label"_s);
        QVERIFY(label);
        shown = label->text();
        format = label->textFormat();
    });
    boxes.message(nullptr, text, u"Sentello"_s, BoxIcon::Question, BoxButtons::YesNo);
    // Plain format plus identical text means the markup is shown as typed.
    QCOMPARE(format, Qt::PlainText);
    QCOMPARE(shown, text);
}

void BoxesTest::inputPromptIsPlain()
{
    RealBoxes real;
    Boxes &boxes = real;
    QList<Qt::TextFormat> formats;
    QStringList buttons;
    whileOpen([&](QDialog *box) {
        for (const QLabel *label : box->findChildren<QLabel *>())
            formats << label->textFormat();
        buttons = buttonTexts(box);
    });
    // Closed through reject(), the input box returns an empty string.
    QCOMPARE(boxes.input(nullptr, u"<b>Adresse</b> IP à pinguer :"_s, u"Sentello"_s, u"0.0.0.0"_s),
             QString());
    // Exactly one label is expected, and it must be plain text.
    QCOMPARE(formats, QList<Qt::TextFormat>{Qt::PlainText});
    QCOMPARE(buttons, (QStringList{u"OK"_s, u"Annuler"_s}));
}

void BoxesTest::buttonsInFrench_data()
{
    QTest::addColumn<int>("buttons");
    QTest::addColumn<QStringList>("texts");
    // BoxButtons passes through the data table as int and is cast back in the test.
    QTest::newRow("question") << int(BoxButtons::YesNo) << QStringList{u"Oui"_s, u"Non"_s};
    QTest::newRow("message") << int(BoxButtons::Ok) << QStringList{u"OK"_s};
}

void BoxesTest::buttonsInFrench()
{
    QFETCH(int, buttons);
    QFETCH(QStringList, texts);
    RealBoxes real;
    Boxes &boxes = real;
    QStringList shown;
    whileOpen([&](QDialog *box) { shown = buttonTexts(box); });
    boxes.message(nullptr, u"Êtes-vous sûr ?"_s, u"Vider le log"_s, BoxIcon::Question,
                  BoxButtons(buttons));
    QCOMPARE(shown, texts);
}

void BoxesTest::textBoxMenuInFrench()
{
    QLineEdit box(u"10.0.0.1"_s);
    // createStandardContextMenu returns a new menu that the caller owns; unique_ptr deletes it.
    const std::unique_ptr<QMenu> menu(box.createStandardContextMenu());
    QStringList texts;
    // Separators are skipped, and the text after a tab, the shortcut, is cut off before comparing.
    for (const QAction *action : menu->actions())
        if (!action->isSeparator())
            texts << action->text().remove(u'&').section(u'\t', 0, 0);
    QCOMPARE(texts, (QStringList{u"Annuler"_s, u"Rétablir"_s, u"Couper"_s, u"Copier"_s,
                                 u"Coller"_s, u"Supprimer"_s, u"Tout sélectionner"_s}));
}

QTEST_MAIN(BoxesTest)
#include "tst_boxes.moc"
