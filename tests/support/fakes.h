#pragma once
// Test doubles for the seams: boxes, probe and clock, and a fresh program
// folder with its own shared state for every test.
#include "core/clock.h"
#include "core/module1.h"
#include "core/probe.h"
#include "ui/boxes.h"
#include "ui/context.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QStringList>
#include <QTemporaryDir>
#include <functional>
#include <memory>

struct ShownBox {
    QString text;
    QString title;
    BoxIcon icon = BoxIcon::None;
    BoxButtons buttons = BoxButtons::Ok;
    BoxAnswer defaultButton = BoxAnswer::Ok;
    bool isInput = false;
    QString proposed;   // input boxes only
};

class FakeBoxes final : public Boxes {
public:
    QList<ShownBox> shown;
    QList<BoxAnswer> answers;      // for message boxes asking Yes/No; default Yes
    QStringList inputs;            // for input boxes; default: the proposed text
    std::function<void(const ShownBox &)> onShow;   // runs while the box is "open"

    BoxAnswer message(QWidget *parent, const QString &text, const QString &title, BoxIcon icon,
                      BoxButtons buttons, BoxAnswer defaultButton) override;
    QString input(QWidget *parent, const QString &prompt, const QString &title,
                  const QString &proposed) override;
    // "text | title | icon | buttons" lines, for compact comparisons.
    QStringList summary() const;
};

class FakeProbe final : public Probe {
public:
    QHash<QString, QString> results;   // address -> result; missing: "ok"
    QStringList probed;
    std::function<void(const QString &)> onProbe;   // runs during the probe
    QString ping_ip(const QString &address) override;
};

class FakeClock final : public Clock {
public:
    quint32 ticks = 1000;
    quint32 probeCost = 0;       // added to ticks by each FakeProbe call when linked
    QDate date{2026, 12, 13};
    QTime time{14, 5, 33};
    QList<QDate> dates;          // consumed first when not empty
    QList<QTime> times;
    int dateReads = 0;
    int timeReads = 0;
    quint32 GetTickCount() override { return ticks; }
    QDate currentDate() override;
    QTime currentTime() override;
};

// A temporary program folder and the shared state of one test.
struct TestEnv {
    QTemporaryDir dir;
    Module1 m;
    FakeProbe probe;
    FakeClock clock;
    FakeBoxes boxes;
    Context ctx{m, probe, clock, boxes, [this] { return dir.path(); }};

    QString path(const QString &name) const { return dir.filePath(name); }
    void write(const QString &name, const QByteArray &bytes) const;
    QByteArray read(const QString &name) const;
    bool exists(const QString &name) const;
};

// French regional settings for every test.
void useFrenchLocale();
