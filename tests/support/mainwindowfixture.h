#pragma once
// What the main window's tests share: the lines it logs when it starts and
// stops, the texts its table shows, and a way to size its client area.
#include "tests/support/controls.h"
#include "tests/support/fakes.h"
#include "ui/form1.h"
#include "ui/hosttablemodel.h"

#include <QByteArray>
#include <QMenuBar>
#include <QSize>
#include <QStringList>
#include <QtTest>

namespace mainwindowfixture {

inline const QByteArray startLine = "[D\xE9marrage de Sentello le 13/12/2026 \xE0 14:05:33]\r\n";
inline const QByteArray stopLine = "[Arr\xEAt du programme le 13/12/2026 \xE0 14:05:33]\r\n";

inline QStringList tableTexts(const Form1 &f)
{
    const HostTableModel &model = *control<HostTableModel>(f, "listModel");
    QStringList rows;
    for (int i = 0; i < model.rowCount(); ++i) {
        QStringList cells{model.index(i, 0).data(Qt::UserRole).toString()};
        for (int c = 0; c < HostTableModel::ColumnCount; ++c)
            cells << model.index(i, c).data().toString();
        rows << cells.join(u'|');
    }
    return rows;
}

inline void setClientSize(Form1 &f, int width, int height)
{
    f.resize(width, height + f.menuBar()->height());
    QTRY_COMPARE(control<QWidget>(f, "client")->size(), QSize(width, height));
}

}
