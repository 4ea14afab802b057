#include "agent/checkrunner.h"

#include "agent/logerror.h"

CheckRunner::CheckRunner(Module1 &m, Probe &probe, Clock &clock, QObject *parent)
    : QObject(parent), m_(m), runner_(m, probe, clock)
{
    connect(&runner_, &TableCheckRunner::changeWritten, this, &CheckRunner::changeWritten);
    connect(&runner_, &TableCheckRunner::completed, this, &CheckRunner::completed);
    connect(&runner_, &TableCheckRunner::noMeans, this, [this] {
        if (noMeansSaid_)
            return;
        noMeansSaid_ = true;
        emit noMeans();
    });
    connect(&runner_, &TableCheckRunner::failed, this,
            [this](const RunError &error) { emit failed(cannotWriteLog(m_, error)); });
}

bool CheckRunner::start()
{
    if (!runner_.start())
        return false;
    noMeansSaid_ = false;
    return true;
}
