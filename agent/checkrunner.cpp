/*
 * Forwards the session's signals. A failed log write becomes the agent's message line, and noMeans
 * gets through only once per check.
 */
#include "agent/checkrunner.h"

#include "agent/logerror.h"

CheckRunner::CheckRunner(Module1 &m, Probe &probe, Clock &clock, QObject *parent)
    : QObject(parent), m_(m), session_(m, probe, clock)
{
    connect(&session_, &MonitorSession::changeWritten, this, &CheckRunner::changeWritten);
    connect(&session_, &MonitorSession::completed, this, &CheckRunner::completed);
    connect(&session_, &MonitorSession::noMeans, this, [this] {
        if (noMeans_.failed())
            emit noMeans();
    });
    connect(&session_, &MonitorSession::failed, this,
            [this](const RunError &error) { emit failed(cannotWriteLog(m_, error)); });
}

bool CheckRunner::start()
{
    if (!session_.start())
        return false;
    // noMeans_ is reset only once a check has actually started, so the next missing means is
    // reported again.
    noMeans_.succeeded();
    return true;
}
