#include "ui/form3.h"

#include "ui/form1.h"
#include "ui/twips.h"

#include <QGuiApplication>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QProgressBar>
#include <QRandomGenerator>
#include <QScreen>
#include <QTime>
#include <QTimer>
#include <QWindow>

Form3::Form3(Context &ctx, QWidget *parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint), ctx_(ctx)
{
    setObjectName(QStringLiteral("Form3"));
    setWindowTitle(QStringLiteral("Form3"));
    setFixedSize(twips::toPixels(4605), twips::toPixels(2175));
    background_ = background();

    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setTextVisible(false);
    ProgressBar1->setRange(0, 20);
    ProgressBar1->setValue(0);
    ProgressBar1->setGeometry(twips::toPixels(QRectF(1800, 1800, 2655, 85)));

    Label1 = new QLabel(QStringLiteral("Chargement de la liste..."), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    QFont courier(QStringLiteral("Courier New"));
    courier.setStyleHint(QFont::TypeWriter);
    courier.setPointSizeF(8.25);
    Label1->setFont(courier);
    Label1->setGeometry(twips::toPixels(QRectF(1800, 1560, 2655, 255)));

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(15);
    connect(Timer1, &QTimer::timeout, this, &Form3::Timer1_Timer);
    Timer1->start();

    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        QRect frame(QPoint(), size());
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
}

QPixmap Form3::background()
{
    QImage image(308, 146, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, image.width(), 0);
    gradient.setColorAt(0.0, QColor(0xC0, 0xFF, 0xC0));
    gradient.setColorAt(0.5, QColor(0xD7, 0x9F, 0x78));
    gradient.setColorAt(1.0, QColor(0xFF, 0x01, 0x00));
    painter.fillRect(image.rect(), gradient);
    painter.end();
    return QPixmap::fromImage(image);
}

void Form3::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.drawPixmap(0, 0, background_);
    // A thin frame around the borderless window.
    painter.setPen(QPen(palette().color(QPalette::WindowText), 1));
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

void Form3::Timer1_Timer()
{
    ++ticks_;
    // The bar moves in irregular jumps: 5 chances in 11 to catch up.
    QRandomGenerator random(quint32(QTime::currentTime().msecsSinceStartOfDay()) ^ quint32(ticks_));
    if (int(random.generateDouble() * 11) > 5)
        ProgressBar1->setValue(ticks_);

    if (ticks_ == 10) {
        // The load may open a modal box; no tick may run until it is over,
        // so that the main window is loaded once and shown once.
        Timer1->stop();
        form1_ = new Form1(ctx_);
        form1_->setLoadingWindow(this);
        emit mainWindowCreated(form1_);
        form1_->Form_Load();
        Timer1->start();
    } else if (ticks_ == 20) {
        Timer1->stop();
        if (!form1_) {
            close();
            return;
        }
        form1_->show();
        closeOnceMainWindowShows();
    }
}

// The window system may map and paint the main window some time after it
// is asked to; closing at once would leave the screen empty meanwhile.
void Form3::closeOnceMainWindowShows()
{
    QWindow *window = form1_->windowHandle();
    if (!window || window->isExposed()) {
        close();
        return;
    }
    window->installEventFilter(this);
    // A main window that never comes on screen (started minimised, a
    // window manager that holds it) must not keep this one up.
    QTimer::singleShot(5000, this, &QWidget::close);
}

bool Form3::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Expose) {
        auto *window = static_cast<QWindow *>(watched);
        if (window->isExposed()) {
            window->removeEventFilter(this);
            // After the main window has painted what this exposure asks.
            QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
        }
    }
    return QWidget::eventFilter(watched, event);
}
