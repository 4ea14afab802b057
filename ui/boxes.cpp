/*
 * Turns the Boxes seam's calls into real Qt modal dialogs. message builds a QMessageBox and input
 * builds a QInputDialog. Both show their text as plain text, create the native window early, hand
 * it to keepTitleEmpty and then block in the dialog's own event loop. The toolkit's result is
 * mapped back onto a BoxAnswer, or onto the typed text.
 */
#include "ui/boxes.h"

#include "ui/emptytitle.h"

#include <QInputDialog>
#include <QLabel>
#include <QMessageBox>

// Maps the seam's icon onto Qt's; None, and any value outside the enum, falls through to NoIcon.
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
    // The texts carry entries of ips.txt and the log: "<b>" is shown as typed.
    box.setTextFormat(Qt::PlainText);
    // With YesNo, Escape and the window's close button answer No. The default is No only when No
    // is asked for; any other defaultButton, Ok included, gives Yes.
    if (buttons == BoxButtons::YesNo) {
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        box.setDefaultButton(defaultButton == BoxAnswer::No ? QMessageBox::No : QMessageBox::Yes);
        box.setEscapeButton(QMessageBox::No);
    } else {
        box.setStandardButtons(QMessageBox::Ok);
    }
    // Made now, so that an empty title reaches the window system before
    // the box is mapped.
    (void)box.winId();
    keepTitleEmpty(box);
    // Every result other than Yes or No, the lone OK button's included, becomes Ok.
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
    QInputDialog dialog(parent);
    dialog.setInputMode(QInputDialog::TextInput);
    dialog.setWindowTitle(title);
    dialog.setLabelText(prompt);
    dialog.setTextValue(proposed);
    // Plain text is set on each QLabel the dialog holds at this point, the prompt's label among
    // them, so markup in the prompt is shown as typed.
    const auto labels = dialog.findChildren<QLabel *>();
    for (QLabel *label : labels)
        label->setTextFormat(Qt::PlainText);
    (void)dialog.winId();
    keepTitleEmpty(dialog);
    // Cancel and closing both give an empty QString, so an accepted empty entry looks the same as
    // a cancel.
    if (dialog.exec() != QDialog::Accepted)
        return QString();
    return dialog.textValue();
}
