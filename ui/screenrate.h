#pragma once
// The progress display of a check: a counter label and a progress bar that a
// check of thousands of machines changes far more often than a screen can
// show. They keep every value at once, and paint it at screen rate at most.
#include <QElapsedTimer>
#include <QLabel>
#include <QProgressBar>
#include <QTimer>
#include <functional>
#include <optional>

// Runs `show` now when a frame has passed since it last ran, else once at the
// next frame.
class ScreenRateGate {
public:
    explicit ScreenRateGate(std::function<void()> show);
    void changed();
    void showNow();

private:
    static constexpr int frameMs = 16;
    std::function<void()> show_;
    QElapsedTimer lastShown_;
    QTimer nextFrame_;
};

class ProgressCounterLabel final : public QLabel {
    Q_OBJECT
public:
    explicit ProgressCounterLabel(const QString &text, QWidget *parent = nullptr);
    // Hide QLabel's own: the text is current at once, its painting follows.
    void setText(const QString &text);
    QString text() const { return text_; }

private:
    QString text_;
    ScreenRateGate gate_;
};

class ProgressBarAtScreenRate final : public QProgressBar {
    Q_OBJECT
public:
    explicit ProgressBarAtScreenRate(QWidget *parent = nullptr);
    // Hide QProgressBar's own (which repaints at once on every visible step).
    void setValue(int value);
    int value() const { return pending_.value_or(QProgressBar::value()); }

private:
    std::optional<int> pending_;
    ScreenRateGate gate_;
};
