// The shape of a dotted quad as people and spreadsheets write it, which the
// import reads in decimal (probeaddress::isDecimalQuad), and the blanks the
// address readers allow.
#include "icmp/address.h"

#include <QtTest>

class ProbeAddressQuadTest : public QObject {
    Q_OBJECT
private slots:
    void decimalQuad_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("maxDigits");
        QTest::addColumn<bool>("quad");
        QTest::newRow("plain") << "192.168.1.10" << 0 << true;
        QTest::newRow("zero-padded") << "192.168.001.010" << 3 << true;
        // A shape only: the value is parseDecimal()'s to refuse.
        QTest::newRow("past a byte") << "10.0.0.300" << 3 << true;
        QTest::newRow("long part, any length") << "1.2.3.0100" << 0 << true;
        QTest::newRow("long part, at most 3") << "1.2.3.0100" << 3 << false;
        QTest::newRow("long first part, at most 3") << "1000.2.3.4" << 3 << false;
        QTest::newRow("three parts") << "10.0.1" << 0 << false;
        QTest::newRow("five parts") << "1.2.3.4.5" << 0 << false;
        QTest::newRow("empty part") << "1..3.4" << 0 << false;
        QTest::newRow("leading dot") << ".1.2.3" << 0 << false;
        QTest::newRow("trailing dot") << "1.2.3." << 0 << false;
        QTest::newRow("blank after") << "1.2.3.4 " << 0 << false;
        QTest::newRow("blank before") << " 1.2.3.4" << 0 << false;
        QTest::newRow("hexadecimal") << "0x1.2.3.4" << 0 << false;
        QTest::newRow("non-ASCII digit") << "١.2.3.4" << 0 << false;
        QTest::newRow("range") << "10.0.0.1-5" << 0 << false;
        QTest::newRow("empty") << "" << 0 << false;
    }
    void decimalQuad()
    {
        QFETCH(QString, text);
        QFETCH(int, maxDigits);
        QFETCH(bool, quad);
        QCOMPARE(probeaddress::isDecimalQuad(text, maxDigits), quad);
    }

    void blanks()
    {
        // C's isspace, no more: a no-break space is no blank.
        for (const char16_t c : {u' ', u'\t', u'\n', u'\v', u'\f', u'\r'})
            QVERIFY(probeaddress::isBlank(QChar(c)));
        for (const char16_t c : {u'\0', u'x', u'.', char16_t(0x00A0), char16_t(0x2003)})
            QVERIFY(!probeaddress::isBlank(QChar(c)));
    }
};

QTEST_GUILESS_MAIN(ProbeAddressQuadTest)
#include "tst_probe_address_quad.moc"
