/*
 * Builds the session's probe and passes the check runner's signals on as the session's own. The
 * recorder is a member built before this body runs, so its connection to the runner's completed()
 * comes first and the store is handed each check before the session folds its metrics and sends
 * completed(). Metrics stay off until keepMetrics() is called.
 */
#include "session/monitorsession.h"

#include "resolve/resolvingprobe.h"
#include "store/storemetrics.h"

std::unique_ptr<Probe> MonitorSession::systemProbe(const EchoHandles &handles, Clock &clock)
{
    return withNames(makeSystemProbe(handles), clock);
}

MonitorSession::MonitorSession(Module1 &m, Probe &probe, Clock &clock, QObject *parent)
    : QObject(parent), m_(m), runner_(m, probe, clock)
{
    // The recorder took the runner's completed() first, in its constructor.
    connect(&runner_, &TableCheckRunner::noMeans, this, &MonitorSession::noMeans);
    connect(&runner_, &TableCheckRunner::changeWritten, this, &MonitorSession::changeWritten);
    connect(&runner_, &TableCheckRunner::machineApplied, this, &MonitorSession::machineApplied);
    connect(&runner_, &TableCheckRunner::completed, this, [this](const CheckReport &report) {
        keepMetricsOf(report);
        emit completed(report);
    });
    connect(&runner_, &TableCheckRunner::failed, this, &MonitorSession::failed);
    connect(&runner_, &TableCheckRunner::cutShort, this, &MonitorSession::cutShort);
    connect(&recorder_, &CheckRecorder::unavailable, this, &MonitorSession::storeUnavailable);
}

QByteArray MonitorSession::storeFamilies() const
{
    return storemetrics::families(recorder_);
}

void MonitorSession::keepMetrics(const QString &path, std::function<qint64()> now,
                                 std::function<QByteArray(const CheckReport &)> more)
{
    metrics_ = std::make_unique<metrics::MetricsFile>(path, std::move(now));
    moreMetrics_ = std::move(more);
}

void MonitorSession::keepMetricsOf(const CheckReport &report)
{
    if (!metrics_)
        return;
    // The driver's families come first and the store's follow; with no `more` given, only the
    // store's are added.
    metricsText_ = metrics_->take(report, (moreMetrics_ ? moreMetrics_(report) : QByteArray()) + storeFamilies());
    // With an empty path the text is kept only for metricsText(), and no file is written.
    if (metrics_->path().isEmpty())
        return;
    // A file that cannot be written never stops the checks.
    if (const std::optional<QString> error = metrics_->write(metricsText_))
        emit metricsFileFailed(metrics::cannotWrite(metrics_->path(), *error));
}
