#pragma once
// The main window: command band, host table, status line, progress display,
// menus and the analysis panel.
#include "check/checkreport.h"
#include "session/monitorsession.h"
#include "ui/checksource.h"
#include "ui/context.h"

#include <QHash>
#include <QMainWindow>
#include <QPointer>
#include <QRectF>
#include <functional>
#include <map>
#include <memory>

class AnalysisPanel;
class HostTableModel;
class QLabel;
class QLineEdit;
class QMenu;
class ProgressBarAtScreenRate;
class ProgressCounterLabel;
class QPushButton;
class QTimer;
class QTreeView;

// Its public part is what the program and its tests ask of it: the commands,
// and the seams tests replace. Its controls are private.
class Form1 final : public CheckSource {
    Q_OBJECT
public:
    explicit Form1(Context &ctx, QWidget *parent = nullptr);
    ~Form1() override;

    // The load sequence: at program start, and again (reload path) when the
    // host list editor closes while edition_en_cours is still true.
    void Form_Load();
    // The host list editor has closed: the table is emptied, every machine's
    // state forgotten, and loaded again from the file on the reload path.
    void reloadTable();
    // Opens the host list editor, modal; returns when it has closed.
    void edit_liste_Click();
    // Opens "Importer des machines", modal; returns when it has closed.
    void importMachines();
    // Starts one check of every machine; it goes on from the event loop and
    // ends with checkEnded().
    void actu();
    bool checkRunning() const { return cycleRunning_; }
    // The box that reports an empty probe result (no means of sending an
    // echo): "Unable to Create File Handle".
    void reportNoHandle();
    // Manual pings still waiting for their answer.
    int pingsWaiting() const { return int(manualPings_.size()); }
    // The store that keeps every check's results, for its metrics.
    MonitorSession &session() override { return session_; }

    // The loading window, closed at shutdown if still there.
    void setLoadingWindow(QWidget *window) { loadingWindow_ = window; }

    // The layout rule, run whenever the client area changes size.
    void Form_Resize();
    // Designed geometry of a control, in twips.
    QRectF twipsOf(const QWidget *control) const { return twips_.value(control); }

    // Command handlers, one per control or entry (several entries share one).
    void Command1_Click();          // "Démarrer" button, "Machines > Démarrer" (Ctrl+D)
    void Timer1_Timer();            // the minute tick of the schedule
    void Command4_Click();          // "OK" beside "Mise à jour (en min) :"
    void Command5_Click();          // "MAJ" button: a check now
    void maj_ttdesuite_Click();     // "Options > Mettre à jour maintenant" (Ctrl+M)
    void maj_mnu_liste_Click();     // pop-up "Mise à jour"
    void interval_maj_Click();      // "Options > Interval mise à jour..." (Ctrl+I)
    void visu_log_Click();          // "Log > Voir" (Ctrl+L)
    void kill_log_Click();          // "Log > Vider"
    void analyse_log_Click();       // "Log > Analyser"
    void ping_Click();              // "Options > Pinguer..."
    void ping_mahcine_mnu_Click();  // pop-up "Pinguer cette machine..."
    void quitter_mnu_Click();       // "Machines > Quitter" (Ctrl+Q)

    // How the table's pop-up menu is opened; tests replace it.
    std::function<void(QMenu *, const QPoint &)> showPopup;
    // How the program ends after the shutdown sequence; tests replace it.
    std::function<void()> endProgram;

signals:
    // A check is over, whichever way it ended (or did not start).
    void checkEnded();
    // And checkCompleted(), of CheckSource.

protected:
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Controls, named as the program refers to them; what each one is. Each
    // one's objectName is its member name, which is how tests reach it.
    QWidget *client = nullptr;                     // the client area under the menu bar
    QLabel *Label2 = nullptr;                      // "Mise à jour (en min) :"
    QLineEdit *Text2 = nullptr;                    // the interval in minutes, "3" at start
    QPushButton *Command4 = nullptr;               // "OK": applies Text2
    QPushButton *Command1 = nullptr;               // "Démarrer"
    QPushButton *Command5 = nullptr;               // "MAJ"
    QTreeView *ListView1 = nullptr;                // the host table: IP, Description, Statut, Temps
    HostTableModel *listModel = nullptr;           // ListView1's rows
    QLabel *Label1 = nullptr;                      // the status line ("Changements lors de la dernière MAJ : ...")
    ProgressBarAtScreenRate *ProgressBar1 = nullptr;   // a check's progress
    QWidget *Picture1 = nullptr;                   // the frame of the counter beside the bar
    ProgressCounterLabel *Label3 = nullptr;        // the counter "<n> IPs/<m>"
    AnalysisPanel *Picture2 = nullptr;             // "Log > Analyser"'s panel
    QTimer *Timer1 = nullptr;                      // the minute tick; its tag is the interval

    QMenu *machines = nullptr;           // "Machines"
    QMenu *log_mnu = nullptr;            // "Log"
    QMenu *options_mnu = nullptr;        // "Options"
    QMenu *ListOptions = nullptr;        // the table's pop-up menu (not in the menu bar)
    QAction *dem_mnu = nullptr;          // "Machines > Démarrer" (Ctrl+D)
    QAction *edit_liste = nullptr;       // "Machines > Editer la liste" (Ctrl+E)
    QAction *tiret1 = nullptr;           // the separator before "Quitter"
    QAction *quitter_mnu = nullptr;      // "Machines > Quitter" (Ctrl+Q)
    QAction *visu_log = nullptr;         // "Log > Voir" (Ctrl+L)
    QAction *kill_log = nullptr;         // "Log > Vider"
    QAction *analyse_log = nullptr;      // "Log > Analyser"
    QAction *historique_mnu = nullptr;   // "Log > Historique..." (the history window)
    QAction *interval_maj = nullptr;     // "Options > Interval mise à jour..." (Ctrl+I)
    QAction *maj_ttdesuite = nullptr;    // "Options > Mettre à jour maintenant" (Ctrl+M)
    QAction *ping = nullptr;             // "Options > Pinguer..."
    QAction *edit_mnu_liste = nullptr;   // pop-up "Editer la liste" (its default entry, in bold)
    QAction *maj_mnu_liste = nullptr;    // pop-up "Mise à jour"
    QAction *ping_mahcine_mnu = nullptr; // pop-up "Pinguer cette machine..."
    QAction *tiret2 = nullptr;           // the pop-up's separator
    QAction *cancel1_mnu = nullptr;      // pop-up "Annuler"

    void buildControls();
    void buildMenus();
    void place(QWidget *control, const QRectF &tw);
    // A press on the host table: the right button selects the row under the
    // pointer and opens the pop-up menu. pos: in the table's viewport;
    // globalPos: on the screen.
    void ListView1_MouseDown(Qt::MouseButton button, const QPoint &pos, const QPoint &globalPos);
    // Adds a row per complete element of tab_ip, as loaded from the file.
    void addLoadedRows(int rows);
    // Tells why the data folder cannot be used and ends the program.
    void refuseDataFolder(const QString &reason);

    Context &ctx_;
    QHash<const QWidget *, QRectF> twips_;
    QPointer<QWidget> loadingWindow_;
    bool shuttingDown_ = false;

    // ---- check cycle and schedule state ----
    // The interval in minutes, as the decimal text of the timer's tag.
    QString Timer1_Tag = QStringLiteral("3");
    // Ticks counted since the last scheduled check or interval change; it
    // stays at 32767 rather than wrap.
    qint16 nb_minutes = 0;
    // Change lines written by the running check (wide enough for 32768).
    int nb_changements = 0;
    bool cycleRunning_ = false;
    bool cycleScheduled_ = false;          // the running check came from a tick
    bool scheduledCheckPending_ = false;   // a tick came due during a check by hand
    // Runs one check unless one is already running; then the scheduled
    // check that fell due meanwhile, if any.
    void runCheck(bool scheduled);
    void runScheduledCheck();
    // The steps of one check; see form1_check.cpp. The session applies the
    // results; the window shows them, and its boxes.
    void wireCheckRunner();
    void checkCycle();
    void showResult(int index, const ProbeResult &result, bool changed);
    void completeCheck(const CheckReport &report);
    void failCheck(const RunError &error);
    void endCheckAfterFailure();
    void stopCheckQuietly();
    void finishRun();
    bool checkInterrupted() const;
    // The checks and the store that keeps them, as the agent has them too.
    MonitorSession session_{ctx_.m, ctx_.probe, ctx_.clock};
    quint64 checkGeneration_ = 0;   // of the table the running check is about
    quint64 checkSerial_ = 0;       // one more for every check that starts probing
    // Manual pings waiting for their answer.
    std::map<quint64, std::unique_ptr<ProbeBatch>> manualPings_;
    quint64 nextManualPing_ = 0;
    void manualPing(const QString &address);
    void applyInterval(const QString &tag);
    friend class Form1Test;
};
