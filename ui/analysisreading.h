#pragma once
// Reads and analyses ips.log on a thread of its own, so that a big log never
// holds up the window. Only the latest read counts: starting another, or
// cancelling, drops the one still running. The result is handed over on the
// window thread.
#include "log/analysis.h"

#include <QObject>

#include <atomic>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

class QThread;

class AnalysisReading final : public QObject {
    Q_OBJECT
public:
    // What reads the log; the real reader unless a test holds it.
    using Reader = std::function<analysis::Result(const QString &path,
                                                  const std::atomic<bool> &cancelled)>;

    explicit AnalysisReading(QObject *parent = nullptr);
    // Cancels the reads still running and waits for them: each stops within
    // one piece of the file.
    ~AnalysisReading() override;

    void setReader(Reader reader) { reader_ = std::move(reader); }
    void start(const QString &path);
    void cancel();
    bool running() const { return current_ != nullptr; }

signals:
    // The latest read is done; `take()` gives its result.
    void finished();

public:
    analysis::Result take() { return std::move(result_); }

private:
    struct Job;
    void done(const std::shared_ptr<Job> &job);

    Reader reader_;
    std::shared_ptr<Job> current_;
    std::vector<std::pair<QThread *, std::shared_ptr<Job>>> threads_;
    analysis::Result result_;
};
