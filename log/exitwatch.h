#pragma once
// Starts a program that must outlive ours (the editor "Voir" opens) and
// tells, without ever waiting for it, how it ended.
#include "core/runerror.h"

#include <QObject>
#include <QStringList>
#include <functional>

class QSocketNotifier;
class QTimer;

// Watches one started program until it ends, then reports and deletes
// itself. Destroying it (with its parent) stops the watch and leaves the
// program running: it is never killed.
class ExitWatch final : public QObject {
    Q_OBJECT
public:
    // failed: the program ended with a non-zero status or by a signal.
    using OnExit = std::function<void(bool failed)>;

    // Starts `program` (an absolute path) with `arguments`, in a session of
    // its own, and calls onExit from the event loop of `parent`'s thread
    // when it ends. Fails with "Erreur d'accès au chemin/fichier" (75) when
    // the program cannot be started; no watch is made then.
    static MaybeError start(const QString &program, const QStringList &arguments,
                            QObject *parent, OnExit onExit);
    ~ExitWatch() override;

private:
    ExitWatch(qint64 pid, QObject *parent, OnExit onExit);
    void check();

    qint64 pid_;
    int pidFd_ = -1;
    QSocketNotifier *notifier_ = nullptr;
    QTimer *timer_ = nullptr;
    OnExit onExit_;
};
