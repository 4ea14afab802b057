#include "ui/boxes.h"

#include <QInputDialog>
#include <QMessageBox>

static QMessageBox::Icon toQt(BoxIcon icon)
{
    switch (icon) {
    case BoxIcon::Information: return QMessageBox::Information;
    case BoxIcon::Warning: return QMessageBox::Warning;
    case BoxIcon::Critical: return QMessageBox::Critical;
    case BoxIcon::Question: return QMessageBox::Question;
    case BoxIcon::None: break;
    }
    return QMessageBox::NoIcon;
}

BoxAnswer RealBoxes::message(QWidget *parent, const QString &text, const QString &title,
                             BoxIcon icon, BoxButtons buttons, BoxAnswer defaultButton)
{
    QMessageBox box(toQt(icon), title, text, QMessageBox::NoButton, parent);
    if (buttons == BoxButtons::YesNo) {
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        box.setDefaultButton(defaultButton == BoxAnswer::No ? QMessageBox::No : QMessageBox::Yes);
        box.setEscapeButton(QMessageBox::No);
    } else {
        box.setStandardButtons(QMessageBox::Ok);
    }
    const int answer = box.exec();
    if (answer == QMessageBox::Yes)
        return BoxAnswer::Yes;
    if (answer == QMessageBox::No)
        return BoxAnswer::No;
    return BoxAnswer::Ok;
}

QString RealBoxes::input(QWidget *parent, const QString &prompt, const QString &title,
                         const QString &proposed)
{
    bool ok = false;
    const QString answer =
        QInputDialog::getText(parent, title, prompt, QLineEdit::Normal, proposed, &ok);
    return ok ? answer : QString();
}
