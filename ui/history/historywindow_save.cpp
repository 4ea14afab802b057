// "Enregistrer…" and "Exporter l'aller-retour…": the history window's
// table, timelines and round trips written to files.
#include "ui/history/historywindow.h"

#include "core/filereplace.h"
#include "ui/history/historytablemodel.h"
#include "ui/history/latencychart.h"
#include "ui/history/latencycsv.h"
#include "ui/history/timeline.h"
#include "ui/history/timelineticks.h"

#include <QBuffer>
#include <QComboBox>
#include <QImage>
#include <QPainter>

// Three margins, a 280 px label column and a 900 px bar column set the width. The height covers
// the header strip, one row per machine, the ruler and a margin. Example: three rows give
// 8·3+280+900 = 1204 wide and 28+66+20+8 = 122 high.
QImage HistoryWindow::timelinesImage() const
{
    const int labelWidth = 280, barWidth = 900, rowHeight = 22, top = 28, margin = 8, ruler = 20;
    const auto &rows = model->rows();
    QImage image(margin * 3 + labelWidth + barWidth, top + rowHeight * int(rows.size()) + ruler + margin,
                 QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setPen(Qt::black);
    const history::Period period = model->period();
    // A strip above the bars: the period's start is aligned left and its end right in the same
    // rectangle.
    const QRect axis(margin * 2 + labelWidth, 4, barWidth, top - 8);
    painter.drawText(axis, Qt::AlignLeft | Qt::AlignVCenter, history::dateTimeText(period.from));
    painter.drawText(axis, Qt::AlignRight | Qt::AlignVCenter, history::dateTimeText(period.to));
    painter.drawText(QRect(margin, 4, labelWidth, top - 8), Qt::AlignLeft | Qt::AlignVCenter,
                     periodChooser->currentText());
    for (int i = 0; i < rows.size(); ++i) {
        const int y = top + i * rowHeight;
        const QString label = rows[i].desc.isEmpty() ? rows[i].ip : rows[i].ip + QStringLiteral(" — ") + rows[i].desc;
        painter.setPen(Qt::black);
        painter.drawText(QRect(margin, y, labelWidth, rowHeight), Qt::AlignLeft | Qt::AlignVCenter,
                         painter.fontMetrics().elidedText(label, Qt::ElideRight, labelWidth));
        // The bar is inset 3 px at the top and bottom of its 22 px row.
        timeline::paint(painter, QRect(margin * 2 + labelWidth, y + 3, barWidth, rowHeight - 6), rows[i], period);
    }
    // The tick ruler sits just under the last row.
    timeline::paintTicks(painter, QRect(margin * 2 + labelWidth, top + rowHeight * int(rows.size()), barWidth, ruler),
                         period, Qt::black, Qt::gray);
    return image;
}

QString HistoryWindow::saveTo(const QString &path)
{
    QByteArray bytes;
    // The suffix decides the format, ignoring case; any other suffix gives CSV.
    if (path.endsWith(QStringLiteral(".png"), Qt::CaseInsensitive)) {
        QBuffer buffer(&bytes);
        // The PNG is built in memory so that the file is written in a single replace.
        buffer.open(QIODevice::WriteOnly);
        if (!timelinesImage().save(&buffer, "PNG"))
            return QStringLiteral("l'image n'a pas pu être faite");
    } else {
        bytes = history::csv(model->rows());
    }
    // A new file takes the name: a link planted there is replaced, never
    // written through, since the user may have picked a folder others write.
    if (const int error = filereplace::replace(path, bytes))
        return qt_error_string(error);
    return {};
}

void HistoryWindow::save()
{
    const QString csvFilter = QStringLiteral("Tableau CSV (*.csv)");
    const QString pngFilter = QStringLiteral("Image PNG (*.png)");
    // The filter starts as CSV, so a dialog that reports no choice yields a .csv file.
    QString chosen = csvFilter;
    QString path = source_.saveFileName(this, csvFilter + QStringLiteral(";;") + pngFilter, &chosen);
    if (path.isEmpty())
        return;
    // A suffix is added only when the name has neither .csv nor .png. Example: "bilan" with the
    // PNG filter becomes "bilan.png".
    if (!path.endsWith(QStringLiteral(".csv"), Qt::CaseInsensitive)
        && !path.endsWith(QStringLiteral(".png"), Qt::CaseInsensitive))
        path += chosen == pngFilter ? QStringLiteral(".png") : QStringLiteral(".csv");
    const QString error = saveTo(path);
    if (!error.isEmpty())
        source_.reportError(this, QStringLiteral("Impossible d'enregistrer %1 : %2").arg(path, error));
}

QString HistoryWindow::saveLatencyTo(const QString &path)
{
    // Writes the points the chart holds, so the file matches the reading last applied for
    // latency_.
    const QByteArray bytes = latencycsv::csv(latency_.ip, latency_.desc, latencyChart->points());
    // As the table's export: a new file takes the name.
    if (const int error = filereplace::replace(path, bytes))
        return qt_error_string(error);
    return {};
}

void HistoryWindow::saveLatency()
{
    const QString csvFilter = QStringLiteral("Tableau CSV (*.csv)");
    QString chosen = csvFilter;
    QString path = source_.saveFileName(this, csvFilter, &chosen);
    if (path.isEmpty())
        return;
    // Any other suffix gets .csv added, so "log.txt" becomes "log.txt.csv".
    if (!path.endsWith(QStringLiteral(".csv"), Qt::CaseInsensitive))
        path += QStringLiteral(".csv");
    const QString error = saveLatencyTo(path);
    if (!error.isEmpty())
        source_.reportError(this, QStringLiteral("Impossible d'enregistrer %1 : %2").arg(path, error));
}
