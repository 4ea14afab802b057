/*
 * Each setter stores its value at once and calls the gate. The gate paints right away when 16 ms
 * have passed since the last paint; otherwise it arms one single-shot timer for the rest of that
 * frame, so all the changes made within it come out as one paint.
 */
#include "ui/screenrate.h"

ScreenRateGate::ScreenRateGate(std::function<void()> show) : show_(std::move(show))
{
    nextFrame_.setSingleShot(true);
    QObject::connect(&nextFrame_, &QTimer::timeout, [this] { showNow(); });
}

void ScreenRateGate::changed()
{
    // An invalid timer means nothing has been shown yet. For example, 10 ms after a paint the
    // timer is armed for 6 ms; if it is already armed, it is left as it is.
    if (!lastShown_.isValid() || lastShown_.elapsed() >= frameMs)
        showNow();
    else if (!nextFrame_.isActive())
        nextFrame_.start(int(frameMs - lastShown_.elapsed()));
}

void ScreenRateGate::showNow()
{
    nextFrame_.stop();
    lastShown_.start();
    show_();
}

ProgressCounterLabel::ProgressCounterLabel(const QString &text, QWidget *parent)
    : QLabel(text, parent), text_(text), gate_([this] { QLabel::setText(text_); })
{
}

void ProgressCounterLabel::setText(const QString &text)
{
    text_ = text;
    gate_.changed();
}

ProgressBarAtScreenRate::ProgressBarAtScreenRate(QWidget *parent)
    : QProgressBar(parent), gate_([this] {
          if (pending_)
              QProgressBar::setValue(*pending_);
          pending_.reset();
      })
{
}

void ProgressBarAtScreenRate::setValue(int value)
{
    pending_ = value;
    gate_.changed();
}
