// A packed row read back from a store file that may be damaged: an honest
// row reads as it was packed; a row that announces more than its bytes can
// inflate to is refused before anything is taken for it (a damaged hour row
// of five bytes once had 4 GiB taken for it by qUncompress).
#include "store/hourstates.h"
#include "store/packedrow.h"
#include "store/resultcodec.h"

#include <QtTest>

namespace {

// qCompress's form with another announced size.
QByteArray announcing(quint32 size, const QByteArray &packed)
{
    QByteArray row = packed;
    for (int i = 0; i < 4; ++i)
        row[i] = char(size >> (24 - 8 * i));
    return row;
}

const QByteArray plain = QByteArray(5000, 'a') + QByteArray("figures");

}

class PackedRowTest : public QObject {
    Q_OBJECT
private slots:
    void rows_data();
    void rows();
    void damagedHourRowsReadAsNothing();
};

void PackedRowTest::rows_data()
{
    QTest::addColumn<QByteArray>("row");
    QTest::addColumn<QByteArray>("expected");
    const QByteArray packed = qCompress(plain);
    QTest::newRow("honest") << packed << plain;
    QTest::newRow("empty packed") << qCompress(QByteArray()) << QByteArray();
    QTest::newRow("announces less (read whole all the same)") << announcing(10, packed) << plain;
    QTest::newRow("announces 4 GiB") << announcing(0xffffffff, packed) << QByteArray();
    QTest::newRow("announces just past deflate's reach")
        << announcing(quint32((packed.size() - 4) * 1032 + 1), packed) << QByteArray();
    QTest::newRow("five bytes announcing 4 GiB") << QByteArray::fromHex("ffffffff59") << QByteArray();
    QTest::newRow("size alone") << QByteArray::fromHex("00000010") << QByteArray();
    QTest::newRow("nothing") << QByteArray() << QByteArray();
    QTest::newRow("stream cut") << packed.left(packed.size() / 2) << QByteArray();
}

void PackedRowTest::rows()
{
    QFETCH(QByteArray, row);
    QFETCH(QByteArray, expected);
    QCOMPARE(packedrow::uncompressed(row), expected);
}

void PackedRowTest::damagedHourRowsReadAsNothing()
{
    const QByteArray figures = resultcodec::packHours({{3, 12, 10, 4, 29, 7.5}});
    QCOMPARE(resultcodec::unpackHours(figures).size(), 1);
    QVERIFY(resultcodec::unpackHours(announcing(0xffffffff, figures)).isEmpty());

    hourstates::Hour hour;
    hour.lastCheck = 3'599'000;
    hour.machines = {{3, {{0, 3'600'000, history::State::Up}}, {}}};
    const QByteArray states = hourstates::pack(hour, 0);
    QVERIFY(hourstates::unpack(states, 0, hour));
    QCOMPARE(hour.machines.size(), 1);
    QVERIFY(!hourstates::unpack(announcing(0xffffffff, states), 0, hour));
    QVERIFY(hour.machines.isEmpty());
}

QTEST_GUILESS_MAIN(PackedRowTest)
#include "tst_packedrow.moc"
