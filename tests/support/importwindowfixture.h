/*
 * Builds a main window over a host list of its own, opens the import window over it, and reaches
 * that window's controls by object name. The constructor writes ips.txt before Form1 is built and
 * Form_Load runs, so the table starts from that list. open() must be called before any control
 * accessor, since they all search the window it creates. FakeReverseNames answers lookups from a
 * fixed table and records every address asked.
 */
#pragma once
// What the import window's tests share: a main window on a list of its own,
// the import window opened over it, its controls, and reverse names given
// by a table.
#include "core/startup.h"
#include "import/reversenames.h"
#include "tests/support/fakes.h"
#include "ui/form1.h"
#include "ui/importwindow.h"

#include <QAbstractItemModel>
#include <QCheckBox>
#include <QHash>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <memory>

namespace importwindowfixture {

using namespace Qt::StringLiterals;

// Stops the test with qFatal instead of returning null, so a renamed or missing control fails at
// once rather than crashing later.
template <typename T>
T *child(QObject *parent, const QString &name)
{
    T *found = parent->findChild<T *>(name);
    if (!found)
        qFatal("no child %s", qPrintable(name));
    return found;
}

// Gives the names of a table, at once, on the next turn of the event loop.
class FakeReverseNames final : public ReverseNames {
public:
    explicit FakeReverseNames(QHash<QString, QString> names, QStringList *asked)
        : names_(std::move(names)), asked_(asked)
    {
    }
    // Each address gets its table name, or an empty string when the table lacks it, so answers
    // stay aligned with the addresses asked.
    void lookUp(const QStringList &addresses, Done done) override
    {
        *asked_ += addresses;
        QStringList found;
        for (const QString &a : addresses)
            found << names_.value(a);
        // The answer comes only once the event loop turns, never inside lookUp itself.
        QTimer::singleShot(0, &anchor_, [done, found] { done(found); });
    }

private:
    QHash<QString, QString> names_;
    // Not owned; the list must outlive this object.
    QStringList *asked_;
    // Context of the pending answer: if this object is destroyed first, Qt drops the callback.
    QObject anchor_;
};

struct Fixture {
    TestEnv env;
    std::unique_ptr<Form1> form1;
    std::unique_ptr<ImportWindow> window;

    explicit Fixture(const QByteArray &ipsTxt)
    {
        env.write(u"ips.txt"_s, ipsTxt);
        form1 = std::make_unique<Form1>(env.ctx);
        form1->Form_Load();
    }
    ImportWindow &open()
    {
        window = std::make_unique<ImportWindow>(env.ctx, form1.get(), form1.get());
        window->show();
        return *window;
    }
    QPlainTextEdit *text() { return child<QPlainTextEdit>(window.get(), u"texte"_s); }
    QLabel *summary() { return child<QLabel>(window.get(), u"resume"_s); }
    QPushButton *importButton() { return child<QPushButton>(window.get(), u"importer"_s); }
    QPushButton *cancelButton() { return child<QPushButton>(window.get(), u"annuler"_s); }
    QCheckBox *answeringOnly() { return child<QCheckBox>(window.get(), u"seulementRepondent"_s); }
    QCheckBox *dnsNames() { return child<QCheckBox>(window.get(), u"nomDns"_s); }
    QProgressBar *progress() { return child<QProgressBar>(window.get(), u"progression"_s); }
    // Types the text and waits for its summary.
    bool paste(const QString &pasted, const QString &expectedSummary)
    {
        text()->setPlainText(pasted);
        // Polls with events processed until both hold or qWaitFor's time-out passes; a summary
        // starting with "Aucune" does not require the import button to be enabled.
        const bool shown = QTest::qWaitFor([&] {
            return summary()->text() == expectedSummary
                && (importButton()->isEnabled() || expectedSummary.startsWith(u"Aucune"));
        });
        if (!shown)
            qWarning("the summary says: %s", qPrintable(summary()->text()));
        return shown;
    }
    // One string per row, the first three columns joined by '|'.
    QStringList table()
    {
        const QAbstractItemModel *model = child<QTreeView>(form1.get(), u"ListView1"_s)->model();
        QStringList rows;
        for (int r = 0; r < model->rowCount(); ++r)
            rows << model->index(r, 0).data().toString() + u'|' + model->index(r, 1).data().toString()
                        + u'|' + model->index(r, 2).data().toString();
        return rows;
    }
};

}
