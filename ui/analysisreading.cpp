/*
 * Runs the reader on a new `QThread` for each `start()`, with each job holding its own cancel flag
 * and result. The job is shared by the thread's lambda, `threads_` and, while it is the latest,
 * `current_`. When a thread finishes, the handler on the window thread unlists it, waits for it,
 * deletes it and passes the job to `done()`. Only the job still in `current_` gets its result
 * stored and `finished` emitted.
 */
#include "ui/analysisreading.h"

#include <QThread>

struct AnalysisReading::Job {
    std::atomic<bool> cancelled{false};
    analysis::Result result;
};

AnalysisReading::AnalysisReading(QObject *parent)
    : QObject(parent),
      reader_([](const QString &path, const std::atomic<bool> &cancelled) {
          return analysis::analyse(path, cancelled);
      })
{
}

AnalysisReading::~AnalysisReading()
{
    // All flags are set before any wait, so the threads stop at the same time instead of one after
    // another.
    for (auto &[thread, job] : threads_)
        job->cancelled = true;
    for (auto &[thread, job] : threads_) {
        thread->wait();
        delete thread;
    }
}

void AnalysisReading::start(const QString &path)
{
    cancel();
    auto job = std::make_shared<Job>();
    // The reader is captured by value, so a later `setReader` leaves a read already running
    // unchanged.
    QThread *thread = QThread::create([job, path, reader = reader_] {
        job->result = reader(path, job->cancelled);
    });
    thread->setObjectName(QStringLiteral("analyse_log"));
    // Emitted on the reading thread, handled on the window thread.
    connect(thread, &QThread::finished, this, [this, thread, job] {
        std::erase_if(threads_, [thread](const auto &entry) { return entry.first == thread; });
        // Finished is sent just before the thread ends: the wait is that short.
        thread->wait();
        delete thread;
        done(job);
    });
    threads_.emplace_back(thread, job);
    current_ = job;
    thread->start();
}

void AnalysisReading::cancel()
{
    if (current_)
        current_->cancelled = true;
    current_.reset();
}

void AnalysisReading::done(const std::shared_ptr<Job> &job)
{
    // A job cancelled or replaced by a newer `start()` is dropped here, and its result is freed
    // with the job.
    if (job != current_)
        return;
    current_.reset();
    result_ = std::move(job->result);
    emit finished();
}
