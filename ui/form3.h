#pragma once
// The loading window: a small borderless picture window that loads the main
// window part-way through its progress animation and shows it at the end.
#include "ui/context.h"

#include <QPixmap>
#include <QWidget>

class Form1;
class QLabel;
class QProgressBar;
class QTimer;

class Form3 final : public QWidget {
    Q_OBJECT
public:
    explicit Form3(Context &ctx, QWidget *parent = nullptr);

    void Timer1_Timer();
    // The main window, once tick 10 has loaded it. The caller owns it.
    Form1 *form1() const { return form1_; }
    int ticks() const { return ticks_; }

    QTimer *Timer1 = nullptr;
    QProgressBar *ProgressBar1 = nullptr;
    QLabel *Label1 = nullptr;

    // The background: a left-to-right gradient, light green to tan to red.
    static QPixmap background();

signals:
    // Tick 10 has just made the main window, before its load sequence.
    void mainWindowCreated(Form1 *form);

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Goes once the main window is on screen, so that no moment shows
    // neither window.
    void closeOnceMainWindowShows();

    Context &ctx_;
    Form1 *form1_ = nullptr;
    int ticks_ = 0;
    QPixmap background_;
};
