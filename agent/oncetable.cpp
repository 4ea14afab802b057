/*
 * Lays one check report out as plain text columns: a heading row, then one row per machine in
 * report order, using the status and time texts and the address note also used by the window. Each
 * column is as wide as its longest cell. The exit status depends only on how many machines did not
 * answer.
 */
#include "agent/oncetable.h"

#include "check/checkcycle.h"

#include <QList>
#include <QStringList>
#include <array>

namespace oncetable {

QString format(const CheckReport &report)
{
    using Row = std::array<QString, 5>;
    QList<Row> rows;
    rows.append({QStringLiteral("IP"), QStringLiteral("Description"), QStringLiteral("Statut"),
                 QStringLiteral("Temps"), QString()});
    bool noted = false;
    for (const CheckReport::Machine &machine : report.machines) {
        const checkcycle::RowText text = checkcycle::rowText(machine.result);
        const QString note = checkcycle::addressNote(machine.ip, machine.result.probedAddress, machine.result.lookupFailure);
        noted = noted || !note.isEmpty();
        rows.append({machine.ip, machine.desc, text.statut, text.temps, note});
    }
    // The window's tooltip, as a fifth column, only for a list with names.
    if (noted)
        rows.first()[4] = QStringLiteral("Remarque");
    std::array<qsizetype, 5> width{};
    for (const Row &row : std::as_const(rows))
        for (std::size_t c = 0; c < row.size(); ++c)
            width[c] = std::max(width[c], row[c].size());

    QString out;
    for (const Row &row : std::as_const(rows)) {
        QString line;
        for (std::size_t c = 0; c < row.size(); ++c) {
            if (c > 0)
                line += QStringLiteral("  ");
            // Every column but the last is padded to its width, and columns are joined by two
            // spaces. The last cell is never padded.
            line += c + 1 < row.size() ? row[c].leftJustified(width[c]) : row[c];
        }
        // No trailing blanks when the last columns are empty.
        while (line.endsWith(u' '))
            line.chop(1);
        out += line + u'\n';
    }
    return out;
}

int exitStatus(const CheckReport &report)
{
    // Any nonzero count gives 1, whether one machine or all of them failed.
    return report.notAnswering() == 0 ? 0 : 1;
}

}
