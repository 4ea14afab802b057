// The main window's table under the mouse: the pop-up menu follows the
// selection, a right click selects the row under the pointer, the left
// button opens no menu, and the rows cannot be edited in place.
#include "core/startup.h"
#include "core/textfile.h"
#include "hosts/hostlistfile.h"
#include "store/resultstore.h"
#include "tests/support/controls.h"
#include "tests/support/fakes.h"
#include "tests/support/filesystems.h"
#include "tests/support/mainwindowfixture.h"
#include "ui/analysispanel.h"
#include "ui/form1.h"
#include "ui/hosttablemodel.h"
#include "ui/screenrate.h"

#include <QAction>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QTreeView>
#include <QtTest>
#include <cerrno>
#include <optional>

#include <sys/stat.h>
#include <unistd.h>

using namespace mainwindowfixture;

// Each slot loads a fresh window over its own TestEnv and replaces showPopup, so no real menu is
// run and the test sees each menu opening.
class TestMainWindowPopup : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { useFrenchLocale(); }
    void popupFollowsSelection();
    void rightClickSelectsTheRowUnderThePointer_data();
    void rightClickSelectsTheRowUnderThePointer();
    void leftButtonOpensNoMenu();
    void inPlaceEditIsRefused();
};

// With no row selected the ping entry is disabled. Once row 1 is the current row it is enabled,
// and the default action of the menu is the edit entry.
void TestMainWindowPopup::popupFollowsSelection()
{
    TestEnv env;
    env.write(QStringLiteral("ips.txt"), "10.0.0.1;a\r\n10.0.0.2;b\r\n");
    Form1 f(env.ctx);
    QMenu *const ListOptions = control<QMenu>(f, "ListOptions");
    QTreeView *const ListView1 = control<QTreeView>(f, "ListView1");
    f.Form_Load();
    f.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f));
    QList<bool> pingEnabled;
    // Records the state of the ping entry each time the menu opens.
    f.showPopup = [&](QMenu *menu, const QPoint &) {
        QCOMPARE(menu, ListOptions);
        pingEnabled << control<QAction>(f, "ping_mahcine_mnu")->isEnabled();
    };
    // Five pixels above the bottom of the viewport, below both rows, so the press hits no row and
    // leaves the selection as it is.
    const QPoint below(20, ListView1->viewport()->height() - 5);
    QTest::mousePress(ListView1->viewport(), Qt::RightButton, {}, below);
    ListView1->setCurrentIndex(control<HostTableModel>(f, "listModel")->index(1, 0));
    QTest::mousePress(ListView1->viewport(), Qt::RightButton, {}, below);
    QCOMPARE(pingEnabled, (QList<bool>{false, true}));
    QVERIFY(ListOptions->defaultAction() == control<QAction>(f, "edit_mnu_liste"));
}

void TestMainWindowPopup::rightClickSelectsTheRowUnderThePointer_data()
{
    QTest::addColumn<int>("selectedBefore");   // -1: none
    QTest::addColumn<int>("clicked");          // -1: below the rows
    QTest::addColumn<int>("selectedAfter");
    QTest::newRow("no selection, on a row") << -1 << 1 << 1;
    QTest::newRow("another row selected") << 0 << 2 << 2;
    QTest::newRow("the selected row") << 1 << 1 << 1;
    QTest::newRow("below the rows keeps the selection") << 0 << -1 << 0;
    QTest::newRow("below the rows, no selection") << -1 << -1 << -1;
}

void TestMainWindowPopup::rightClickSelectsTheRowUnderThePointer()
{
    QFETCH(int, selectedBefore);
    QFETCH(int, clicked);
    QFETCH(int, selectedAfter);
    TestEnv env;
    env.write(QStringLiteral("ips.txt"), "10.0.0.1;a\r\n10.0.0.2;b\r\n10.0.0.3;c\r\n");
    Form1 f(env.ctx);
    HostTableModel *const listModel = control<HostTableModel>(f, "listModel");
    QTreeView *const ListView1 = control<QTreeView>(f, "ListView1");
    QAction *const ping_mahcine_mnu = control<QAction>(f, "ping_mahcine_mnu");
    f.Form_Load();
    f.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f));
    if (selectedBefore >= 0)
        ListView1->setCurrentIndex(listModel->index(selectedBefore, 0));
    // Targets the centre of column 1 of the clicked row, or the same spot below the rows as in the
    // test above.
    const QPoint at = clicked >= 0
        ? ListView1->visualRect(listModel->index(clicked, 1)).center()
        : QPoint(20, ListView1->viewport()->height() - 5);

    int opened = 0;
    // These checks run while the menu is open, so the press must already have updated the
    // selection. Triggering the entry starts a ping of that row's machine.
    f.showPopup = [&](QMenu *, const QPoint &) {
        ++opened;
        // While the menu is open: the row is already selected, and the
        // entry pings the machine of that row.
        const QModelIndexList rows = ListView1->selectionModel()->selectedRows();
        QCOMPARE(rows.isEmpty() ? -1 : rows.first().row(), selectedAfter);
        QCOMPARE(ping_mahcine_mnu->isEnabled(), selectedAfter >= 0);
        if (ping_mahcine_mnu->isEnabled())
            ping_mahcine_mnu->trigger();
    };
    QTest::mousePress(ListView1->viewport(), Qt::RightButton, {}, at);
    QTest::mouseRelease(ListView1->viewport(), Qt::RightButton, {}, at);
    QCOMPARE(opened, 1);
    QTRY_COMPARE(f.pingsWaiting(), 0);   // the answer comes from the event loop
    const QStringList probed = selectedAfter >= 0
        ? QStringList{QStringLiteral("10.0.0.%1").arg(selectedAfter + 1)}
        : QStringList();
    QCOMPARE(env.probe.probed, probed);
    if (selectedAfter >= 0)
        QCOMPARE(env.boxes.summary(),
                 QStringList{QStringLiteral("Ping de 10.0.0.%1 fait en 0 ms | Sentello | information | ok")
                                 .arg(selectedAfter + 1)});
}

// No list is written for this window. A left press and release, then a middle press, must each
// leave the menu closed.
void TestMainWindowPopup::leftButtonOpensNoMenu()
{
    TestEnv env;
    Form1 f(env.ctx);
    QTreeView *const ListView1 = control<QTreeView>(f, "ListView1");
    f.Form_Load();
    f.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f));
    int opened = 0;
    f.showPopup = [&](QMenu *, const QPoint &) { ++opened; };
    QTest::mousePress(ListView1->viewport(), Qt::LeftButton, {}, QPoint(10, 10));
    QTest::mouseRelease(ListView1->viewport(), Qt::LeftButton, {}, QPoint(10, 10));
    QTest::mousePress(ListView1->viewport(), Qt::MiddleButton, {}, QPoint(10, 10));
    QCOMPARE(opened, 0);
}

// Both edit() and F2 are tried. No line-edit editor may appear, setData must return false, and the
// cell keeps its text.
void TestMainWindowPopup::inPlaceEditIsRefused()
{
    TestEnv env;
    env.write(QStringLiteral("ips.txt"), "10.0.0.1;a\r\n");
    Form1 f(env.ctx);
    HostTableModel *const listModel = control<HostTableModel>(f, "listModel");
    QTreeView *const ListView1 = control<QTreeView>(f, "ListView1");
    f.Form_Load();
    f.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f));
    const QModelIndex first = listModel->index(0, 0);
    ListView1->setCurrentIndex(first);
    ListView1->edit(first);
    QTest::keyClick(ListView1, Qt::Key_F2);
    QVERIFY(!ListView1->findChild<QLineEdit *>());
    QVERIFY(!listModel->setData(first, QStringLiteral("changed"), Qt::EditRole));
    QCOMPARE(first.data().toString(), QStringLiteral("10.0.0.1"));
}

QTEST_MAIN(TestMainWindowPopup)
#include "tst_mainwindow_popup.moc"
