// An entry line of ips.txt cut at its first ";" and made again: the one rule
// the host list, the history's table, the import and its window share.
#include "hosts/entryline.h"

#include <QtTest>

class EntryLineTest : public QObject {
    Q_OBJECT
private slots:
    void split_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<bool>("entry");
        QTest::addColumn<QString>("ip");
        QTest::addColumn<QString>("desc");
        QTest::newRow("address and description") << "10.0.0.1;Routeur" << true << "10.0.0.1" << "Routeur";
        QTest::newRow("semicolons in the description") << "10.0.0.1;Serveur;salle 2;" << true << "10.0.0.1"
                                                       << "Serveur;salle 2;";
        QTest::newRow("empty description") << "fe80::1%eth0;" << true << "fe80::1%eth0" << "";
        QTest::newRow("empty address") << ";Imprimante" << true << "" << "Imprimante";
        QTest::newRow("blanks kept") << " 10.0.0.1 ; x " << true << " 10.0.0.1 " << " x ";
        QTest::newRow("no semicolon") << "10.0.0.1 Routeur" << false << "10.0.0.1 Routeur" << "";
        QTest::newRow("empty") << "" << false << "" << "";
    }
    void split()
    {
        QFETCH(QString, line);
        QFETCH(bool, entry);
        QFETCH(QString, ip);
        QFETCH(QString, desc);
        const std::optional<entryline::Entry> parts = entryline::split(line);
        QCOMPARE(parts.has_value(), entry);
        // A line without ";" is all address to those who only want that.
        QCOMPARE(entryline::addressOf(line), ip);
        if (!parts)
            return;
        QCOMPARE(parts->ip, ip);
        QCOMPARE(parts->desc, desc);
        QCOMPARE(entryline::join(parts->ip, parts->desc), line);
    }
};

QTEST_GUILESS_MAIN(EntryLineTest)
#include "tst_entryline.moc"
