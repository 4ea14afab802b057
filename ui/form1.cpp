/*
 * Builds the main window and runs its loading, layout, shutdown and pop-up menu logic. The
 * constructor builds the menus and controls, connects the check runner, sizes and centres the
 * window, and lays it out once. Form_Load then chooses the data folder, opens the session's store,
 * writes the start line and fills the table from the host list. Each control's designed geometry
 * is kept in twips in twips_; Form_Resize reads it and writes it back whenever the client area
 * resizes, which the event filter reports. shuttingDown_, which refuseDataFolder and closeEvent
 * both set, makes a later close skip the stop line.
 */
#include "ui/form1.h"

#include "core/datafolder.h"
#include "hosts/hostlist.h"
#include "core/startup.h"
#include "core/textfile.h"
#include "log/eventlog.h"
#include "ui/analysispanel.h"
#include "ui/appicon.h"
#include "ui/errorbox.h"
#include "ui/fittext.h"
#include "ui/hosttablemodel.h"
#include "ui/screenrate.h"
#include "ui/twips.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFile>
#include <QFont>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QTreeView>

Form1::Form1(Context &ctx, QWidget *parent) : CheckSource(parent), ctx_(ctx)
{
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Sentello"));
    setWindowIcon(sentelloIcon());
    buildMenus();
    buildControls();
    wireCheckRunner();

    // The real seams are set after the controls exist, and tests overwrite them afterwards.
    showPopup = [](QMenu *menu, const QPoint &pos) { menu->exec(pos); };
    endProgram = [] { QCoreApplication::quit(); };

    // Client area of 9705 x 7305 twips below the menu bar, centred on screen.
    const QSize clientSize(twips::toPixels(9705), twips::toPixels(7305));
    // The menu bar's hint height is added, so that the client area below the bar gets the designed
    // 7305 twips.
    resize(clientSize.width(), clientSize.height() + menuBar()->sizeHint().height());
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        // A frame of the window's current size has its centre moved to the centre of the primary
        // screen's available area. With no screen, the window stays where it is.
        QRect frame(QPoint(), size());
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
    // Lays the controls out for the first size. Later client resizes reach it through eventFilter.
    Form_Resize();
}

Form1::~Form1() = default;

void Form1::place(QWidget *control, const QRectF &tw)
{
    // The exact twips rectangle is kept apart from the pixel geometry, so Form_Resize works from
    // unrounded values and twipsOf can return them.
    twips_[control] = tw;
    control->setGeometry(twips::toPixels(tw));
}

void Form1::reloadTable()
{
    // The rows and the shared machine table are emptied before the load rebuilds both. Form_Load
    // ends by comparing the table's generation with the running check's.
    listModel->clear();
    ctx_.m.effacerListe();
    Form_Load();
}

void Form1::buildControls()
{
    client = new QWidget(this);
    client->setObjectName(QStringLiteral("client"));
    setCentralWidget(client);
    // The filter is installed before ListView1 exists, so eventFilter checks ListView1 before
    // acting on a resize.
    client->installEventFilter(this);

    Label2 = new QLabel(QStringLiteral("Mise à jour (en min) :"), client);
    Label2->setObjectName(QStringLiteral("Label2"));
    place(Label2, {120, 180, 1455, 255});
    // Fitted after place, because the fit reads the label's width.
    fitTextToWidth(Label2);

    Text2 = new QLineEdit(QStringLiteral("3"), client);
    Text2->setObjectName(QStringLiteral("Text2"));
    place(Text2, {1680, 180, 375, 285});

    Command4 = new QPushButton(QStringLiteral("OK"), client);
    Command4->setObjectName(QStringLiteral("Command4"));
    place(Command4, {2160, 180, 375, 255});

    Command1 = new QPushButton(QStringLiteral("Démarrer"), client);
    Command1->setObjectName(QStringLiteral("Command1"));
    place(Command1, {2880, 120, 975, 375});

    Command5 = new QPushButton(QStringLiteral("MAJ"), client);
    Command5->setObjectName(QStringLiteral("Command5"));
    Command5->setEnabled(false);
    place(Command5, {4080, 120, 975, 375});

    listModel = new HostTableModel(this);
    listModel->setObjectName(QStringLiteral("listModel"));
    ListView1 = new QTreeView(client);
    ListView1->setObjectName(QStringLiteral("ListView1"));
    ListView1->setModel(listModel);
    ListView1->setRootIsDecorated(false);
    ListView1->setItemsExpandable(false);
    ListView1->setUniformRowHeights(true);
    ListView1->setAllColumnsShowFocus(true);
    ListView1->setSelectionMode(QAbstractItemView::SingleSelection);
    ListView1->setSelectionBehavior(QAbstractItemView::SelectRows);
    ListView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ListView1->header()->setStretchLastSection(false);
    ListView1->header()->setSectionsMovable(false);
    ListView1->setColumnWidth(HostTableModel::IP, twips::toPixels(1500));
    ListView1->setColumnWidth(HostTableModel::Description, twips::toPixels(5000));
    ListView1->setColumnWidth(HostTableModel::Statut, twips::toPixels(1000));
    ListView1->setColumnWidth(HostTableModel::Temps, twips::toPixels(1440));
    // Mouse presses land on the viewport and not on the view, so the filter goes there.
    ListView1->viewport()->installEventFilter(this);
    place(ListView1, {0, 600, 9495, 3255});

    Label1 = new QLabel(client);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setAutoFillBackground(true);
    place(Label1, {120, 3960, 9495, 255});

    ProgressBar1 = new ProgressBarAtScreenRate(client);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setValue(0);
    ProgressBar1->setTextVisible(false);
    ProgressBar1->hide();
    // This rectangle only seeds the bar's height; Form_Resize sets its left, width and top.
    place(ProgressBar1, {0, 3480, 3735, 90});

    Picture1 = new QWidget(client);
    Picture1->setObjectName(QStringLiteral("Picture1"));
    Picture1->setAutoFillBackground(true);
    Picture1->setBackgroundRole(QPalette::Base);
    Picture1->setForegroundRole(QPalette::Text);
    Picture1->hide();
    place(Picture1, {1680, 3480, 975, 255});

    // As a child of Picture1, its rectangle is relative to that frame and fills all of its 975 x
    // 255 twips.
    Label3 = new ProgressCounterLabel(QStringLiteral("0 IPs/0"), Picture1);
    Label3->setObjectName(QStringLiteral("Label3"));
    Label3->setAlignment(Qt::AlignCenter);
    QFont courier(QStringLiteral("Courier New"));
    courier.setStyleHint(QFont::TypeWriter);
    courier.setPointSizeF(8.25);
    Label3->setFont(courier);
    place(Label3, {0, 0, 975, 255});

    Picture2 = new AnalysisPanel(ctx_, client);
    Picture2->setObjectName(QStringLiteral("Picture2"));
    Picture2->hide();
    // Form_Resize only centres this panel; its 8200 x 4215 twips size stays.
    place(Picture2, {960, 5280, 8200, 4215});

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    // 60000 ms is one minute. The timer is not started here, and Timer1_Timer counts these ticks
    // against the interval in Timer1_Tag.
    Timer1->setInterval(60000);
    connect(Timer1, &QTimer::timeout, this, &Form1::Timer1_Timer);

    // Shown panels lie above the table.
    ProgressBar1->raise();
    Picture1->raise();
    Picture2->raise();

    connect(Command1, &QPushButton::clicked, this, &Form1::Command1_Click);
    connect(Command4, &QPushButton::clicked, this, &Form1::Command4_Click);
    connect(Command5, &QPushButton::clicked, this, &Form1::Command5_Click);
}

// Tests find actions by this object name. An empty key sequence leaves the shortcut unset.
static QAction *addEntry(QMenu *menu, const char *name, const QString &caption,
                         const QKeySequence &shortcut = {})
{
    QAction *action = menu->addAction(caption);
    action->setObjectName(QString::fromLatin1(name));
    if (!shortcut.isEmpty())
        action->setShortcut(shortcut);
    return action;
}

void Form1::buildMenus()
{
    machines = menuBar()->addMenu(QStringLiteral("Machines"));
    machines->setObjectName(QStringLiteral("machines"));
    dem_mnu = addEntry(machines, "dem_mnu", QStringLiteral("Démarrer"), QKeySequence(QStringLiteral("Ctrl+D")));
    edit_liste = addEntry(machines, "edit_liste", QStringLiteral("Editer la liste"), QKeySequence(QStringLiteral("Ctrl+E")));
    // The import entry has no member and is connected here directly.
    QAction *import = addEntry(machines, "import_machines", QStringLiteral("Importer des machines..."));
    connect(import, &QAction::triggered, this, &Form1::importMachines);
    tiret1 = machines->addSeparator();
    tiret1->setObjectName(QStringLiteral("tiret1"));
    quitter_mnu = addEntry(machines, "quitter_mnu", QStringLiteral("Quitter"), QKeySequence(QStringLiteral("Ctrl+Q")));

    log_mnu = menuBar()->addMenu(QStringLiteral("Log"));
    log_mnu->setObjectName(QStringLiteral("log_mnu"));
    visu_log = addEntry(log_mnu, "visu_log", QStringLiteral("Voir"), QKeySequence(QStringLiteral("Ctrl+L")));
    kill_log = addEntry(log_mnu, "kill_log", QStringLiteral("Vider"));
    analyse_log = addEntry(log_mnu, "analyse_log", QStringLiteral("Analyser"));
    // Opened by whoever offers the history (alerts/historyaccess), as the tray's entry.
    historique_mnu = addEntry(log_mnu, "historique_mnu", QStringLiteral("Historique..."));

    options_mnu = menuBar()->addMenu(QStringLiteral("Options"));
    options_mnu->setObjectName(QStringLiteral("options_mnu"));
    interval_maj = addEntry(options_mnu, "interval_maj", QStringLiteral("Interval mise à jour..."), QKeySequence(QStringLiteral("Ctrl+I")));
    maj_ttdesuite = addEntry(options_mnu, "maj_ttdesuite", QStringLiteral("Mettre à jour maintenant"), QKeySequence(QStringLiteral("Ctrl+M")));
    ping = addEntry(options_mnu, "ping", QStringLiteral("Pinguer..."));

    // Never shown in the menu bar: the table's pop-up menu.
    ListOptions = new QMenu(QStringLiteral("ListOptions"), this);
    ListOptions->setObjectName(QStringLiteral("ListOptions"));
    edit_mnu_liste = addEntry(ListOptions, "edit_mnu_liste", QStringLiteral("Editer la liste"));
    maj_mnu_liste = addEntry(ListOptions, "maj_mnu_liste", QStringLiteral("Mise à jour"));
    ping_mahcine_mnu = addEntry(ListOptions, "ping_mahcine_mnu", QStringLiteral("Pinguer cette machine..."));
    tiret2 = ListOptions->addSeparator();
    tiret2->setObjectName(QStringLiteral("tiret2"));
    cancel1_mnu = addEntry(ListOptions, "cancel1_mnu", QStringLiteral("Annuler"));
    ListOptions->setDefaultAction(edit_mnu_liste);   // drawn in bold

    // dem_mnu shares Command1's handler, and edit_mnu_liste shares edit_liste's. cancel1_mnu and
    // historique_mnu are not connected here.
    connect(dem_mnu, &QAction::triggered, this, &Form1::Command1_Click);
    connect(edit_liste, &QAction::triggered, this, &Form1::edit_liste_Click);
    connect(quitter_mnu, &QAction::triggered, this, &Form1::quitter_mnu_Click);
    connect(visu_log, &QAction::triggered, this, &Form1::visu_log_Click);
    connect(kill_log, &QAction::triggered, this, &Form1::kill_log_Click);
    connect(analyse_log, &QAction::triggered, this, &Form1::analyse_log_Click);
    connect(interval_maj, &QAction::triggered, this, &Form1::interval_maj_Click);
    connect(maj_ttdesuite, &QAction::triggered, this, &Form1::maj_ttdesuite_Click);
    connect(ping, &QAction::triggered, this, &Form1::ping_Click);
    connect(edit_mnu_liste, &QAction::triggered, this, &Form1::edit_liste_Click);
    connect(maj_mnu_liste, &QAction::triggered, this, &Form1::maj_mnu_liste_Click);
    connect(ping_mahcine_mnu, &QAction::triggered, this, &Form1::ping_mahcine_mnu_Click);
}

void Form1::Form_Resize()
{
    // Each step reads what the steps before it set; a value the window system
    // cannot take (a negative size) is skipped and the control keeps its own.
    const double W = twips::fromPixels(client->width());
    const double H = twips::fromPixels(client->height());
    // All five keys were placed in buildControls, so operator[] finds them and inserts nothing.
    QRectF lv = twips_[ListView1];
    QRectF l1 = twips_[Label1];
    QRectF pb = twips_[ProgressBar1];
    QRectF p1 = twips_[Picture1];
    QRectF p2 = twips_[Picture2];

    if (W >= 0)
        lv.setWidth(W);
    // With the designed values (table top 600, status line height 255) and H = 7305, the table
    // gets 6450 and the status line moves to 7050, flush with the bottom.
    const double lvHeight = H - lv.top() - l1.height();
    if (lvHeight >= 0)
        lv.setHeight(lvHeight);
    l1.moveTop(lv.top() + lv.height());
    pb.moveLeft(120);
    // The bar's left is fixed at 120, so its width is W - 480; for W = 9705 that gives 9225.
    const double pbWidth = W - 4 * pb.left();
    if (pbWidth >= 0)
        pb.setWidth(pbWidth);
    // The bar sits its left margin above the table's bottom: with a bottom of 7050, a height of 90
    // and a margin of 120, its top is 6840.
    pb.moveTop(lv.top() + lv.height() - pb.height() - pb.left());
    p1.moveTop(pb.top() + pb.height() / 2 - p1.height() / 2);
    // The counter frame is centred on the bar: a left of 120 + 4612.5 - 487.5 = 4245, and a top of
    // 6840 + 45 - 127.5 = 6757.5.
    p1.moveLeft(pb.left() + pb.width() / 2 - p1.width() / 2);
    // Only sizes are checked; a client smaller than the panel gives it negative coordinates.
    p2.moveTop(H / 2 - p2.height() / 2);
    p2.moveLeft(W / 2 - p2.width() / 2);

    place(ListView1, lv);
    place(Label1, l1);
    place(ProgressBar1, pb);
    place(Picture1, p1);
    place(Picture2, p2);
}

void Form1::Form_Load()
{
    Module1 &m = ctx_.m;
    // A non-empty refused reason stops the load before anything is read or written.
    const datafolder::Choice folder = datafolder::choose(ctx_.programFolder(), ctx_.userDataFolder());
    if (!folder.refused.isEmpty()) {
        refuseDataFolder(folder.refused);
        return;
    }
    // Set first, because the steps below take m.
    m.chemin = startup::dataFolder(folder.folder);
    // A big store is read whole on its own thread, ahead of the first check.
    session_.openStore();

    // A false edition_en_cours marks the first start; on the reload path this block and the start
    // line are skipped.
    if (!m.edition_en_cours) {
        // First start: no control of the main window takes part in Tab
        // navigation, and the host list is backed up as it stands.
        const auto widgets = findChildren<QWidget *>();
        for (QWidget *w : widgets)
            if (w->focusPolicy() & Qt::TabFocus)
                w->setFocusPolicy(Qt::ClickFocus);
        startup::backupHostList(m);
    }

    // Each step runs only while no earlier one has failed, and the first error is shown once under
    // the handler name "Form_Load". The refresh entry is disabled whatever happens.
    MaybeError error;
    maj_ttdesuite->setEnabled(false);
    m.titreApplication = windowTitle();
    error = textfile::createIfMissing(eventlog::path(m));
    if (!error && !m.edition_en_cours)
        error = eventlog::ecrire_log(m, eventlog::startLine(ctx_.clock));
    if (!error) {
        const hostlist::LoadResult loaded = hostlist::load(m);
        // The rows read are added before the load's error is looked at, so a failed load still
        // shows what it got.
        addLoadedRows(loaded.rows);
        error = loaded.error;
    }
    if (error)
        showHandlerError(ctx_.boxes, this, *error, QStringLiteral("Form_Load"));
    // A check of the table that was erased before this load ends without a
    // word.
    if (cycleRunning_ && m.generationListe != checkGeneration_)
        stopCheckQuietly();
}

void Form1::refuseDataFolder(const QString &reason)
{
    // Nothing of a folder others may write is read or written, not even the
    // stop line: the program says why and ends.
    shuttingDown_ = true;
    ctx_.boxes.message(this, QStringLiteral("Sentello ne peut pas garder ses fichiers : %1.").arg(reason),
                       QStringLiteral("Erreur !"), BoxIcon::Critical);
    // The ending is deferred to the event loop, after Form_Load's caller has returned; the modal
    // box has already been answered. The QPointer is null if the loading window is gone.
    QTimer::singleShot(0, this, [this] {
        if (loadingWindow_)
            loadingWindow_->close();
        if (endProgram)
            endProgram();
    });
}

void Form1::addLoadedRows(int rows)
{
    for (int i = 0; i < rows; ++i) {
        // at() requires rows to be no more than tab_ip's size. Each row is named "ip_<i>", with an
        // empty Temps and the Plain style, and the model is flushed once at the end.
        const t_machine &machine = ctx_.m.tab_ip.at(i);
        listModel->appendRow(HostRow{QStringLiteral("ip_%1").arg(i), machine.ip, machine.desc,
                                     machine.etat, QString(), HostRow::Style::Plain});
    }
    listModel->flush();
}

void Form1::quitter_mnu_Click()
{
    close();
}

void Form1::closeEvent(QCloseEvent *event)
{
    // A close is always accepted. A second close finds shuttingDown_ set and does nothing more.
    event->accept();
    if (shuttingDown_)
        return;
    shuttingDown_ = true;
    if (cycleRunning_)
        stopCheckQuietly();   // nothing more of it is applied
    // The stop line is written on every exit; if it cannot be, the program
    // ends all the same.
    (void)eventlog::ecrire_log(ctx_.m, eventlog::stopLine(ctx_.clock));
    // Queued events run before the loading window is closed, and again before the program ends.
    QCoreApplication::processEvents();
    if (loadingWindow_)
        loadingWindow_->close();
    QCoreApplication::processEvents();
    // A test may leave endProgram empty, in which case the program does not end.
    if (endProgram)
        endProgram();
}

bool Form1::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == client && ListView1 && event->type() == QEvent::Resize) {
        Form_Resize();
    } else if (ListView1 && watched == ListView1->viewport()) {
        if (event->type() == QEvent::MouseButtonPress) {
            const auto *mouse = static_cast<QMouseEvent *>(event);
            // The press is passed on after the handler, so the view still does its own press
            // handling.
            ListView1_MouseDown(mouse->button(), mouse->position().toPoint(),
                                mouse->globalPosition().toPoint());
        } else if (event->type() == QEvent::MouseButtonDblClick) {
            edit_liste_Click();
            // A double-click anywhere in the viewport, off the rows too, opens the editor. It is
            // consumed, so the view does not act on it as well.
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

void Form1::ListView1_MouseDown(Qt::MouseButton button, const QPoint &pos,
                                const QPoint &globalPos)
{
    // Only the right button opens the menu.
    if (button != Qt::RightButton)
        return;
    // As in the desktop's report lists, the row under the pointer is selected
    // before the menu opens, so that its entries act on that row. Away from
    // the rows the selection stays as it is.
    const QModelIndex under = ListView1->indexAt(pos);
    if (under.isValid())
        ListView1->selectionModel()->setCurrentIndex(
            under, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    // The entry follows the selection as it stands now.
    ping_mahcine_mnu->setEnabled(ListView1->selectionModel()->hasSelection());
    // With the real seam this blocks in the menu's own loop until an entry is chosen or the menu
    // is dismissed.
    showPopup(ListOptions, globalPos);
}
