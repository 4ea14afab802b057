#pragma once
// Keeps a text box to one line: every CR, LF or CR LF pair typed or pasted
// into it becomes one blank at once, so that an entry of the host list can
// never break a line of ips.txt.
#include <QValidator>

class SingleLineValidator final : public QValidator {
public:
    using QValidator::QValidator;
    State validate(QString &input, int &pos) const override;
};
