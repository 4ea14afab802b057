#pragma once
// Seam for the modal message and input boxes, so that tests can check every
// box's text, title, icon and buttons and answer it.
#include <QString>

class QWidget;

enum class BoxIcon { None, Information, Warning, Critical, Question };
enum class BoxButtons { Ok, YesNo };
enum class BoxAnswer { Ok, Yes, No };

class Boxes {
public:
    virtual ~Boxes() = default;
    virtual BoxAnswer message(QWidget *parent, const QString &text, const QString &title,
                              BoxIcon icon, BoxButtons buttons = BoxButtons::Ok,
                              BoxAnswer defaultButton = BoxAnswer::Ok) = 0;
    // The answer typed; the empty text when the operator cancelled.
    virtual QString input(QWidget *parent, const QString &prompt, const QString &title,
                          const QString &proposed) = 0;
};

class RealBoxes final : public Boxes {
public:
    BoxAnswer message(QWidget *parent, const QString &text, const QString &title,
                      BoxIcon icon, BoxButtons buttons, BoxAnswer defaultButton) override;
    QString input(QWidget *parent, const QString &prompt, const QString &title,
                  const QString &proposed) override;
};
