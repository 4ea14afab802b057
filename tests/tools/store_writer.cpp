// Writes checks of 1 000 machines into the store of a data folder, one after
// another, until it is killed; prints "kept N" once its Nth check is
// committed, and a fault on standard error. The store tests kill it at a
// moment of its own and look at what the file holds. A journal removed under
// it costs no check: it is said, and the writing goes on. With a count, it
// ends after that many checks.
//   store_writer FOLDER/ [COUNT]
#include "store/resultstore.h"

#include <QCoreApplication>
#include <QDateTime>
#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: store_writer FOLDER/ [COUNT]\n");
        return 2;
    }
    const qint64 count = argc == 3 ? QByteArray(argv[2]).toLongLong() : 0;
    QList<ResultStore::Entry> entries;
    for (int i = 0; i < 1000; ++i)
        entries.append({QStringLiteral("10.0.%1.%2").arg(i / 250).arg(i % 250 + 1), QStringLiteral("Machine %1").arg(i),
                        {i % 7 ? resultcodec::Ok : resultcodec::Erreur, false, quint32(i % 50)}});
    ResultStore store(QString::fromLocal8Bit(argv[1]));
    const qint64 start = QDateTime::currentMSecsSinceEpoch();
    for (qint64 n = 1; count == 0 || n <= count; ++n) {
        if (const MaybeStoreError error = store.write(start + n, entries)) {
            std::fprintf(stderr, "%s\n", qPrintable(error->text()));
            if (error->kind != StoreError::Kind::JournalLost)
                return 1;
        }
        std::printf("kept %lld\n", static_cast<long long>(n));
        std::fflush(stdout);
    }
    return 0;
}
