// Writes checks of 1 000 machines into the store of a data folder, one after
// another, until it is killed; prints "kept N" once its Nth check is
// committed, and a fault on standard error. The store tests kill it at a
// moment of its own and look at what the file holds. A journal removed under
// it costs no check: it is said, and the writing goes on. With a count, it
// ends after that many checks; with --steps, it writes as many checks as
// each line of its standard input says, and waits between (the agent
// between two checks), until that input ends.
//   store_writer FOLDER/ [COUNT | --steps]
#include "store/resultstore.h"

#include <QCoreApplication>
#include <QDateTime>
#include <cstdio>
#include <cstdlib>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: store_writer FOLDER/ [COUNT | --steps]\n");
        return 2;
    }
    const bool steps = argc == 3 && QByteArray(argv[2]) == "--steps";
    const qint64 count = argc == 3 && !steps ? QByteArray(argv[2]).toLongLong() : 0;
    QList<ResultStore::Entry> entries;
    for (int i = 0; i < 1000; ++i)
        entries.append({QStringLiteral("10.0.%1.%2").arg(i / 250).arg(i % 250 + 1), QStringLiteral("Machine %1").arg(i),
                        {i % 7 ? monitor::State::Up : monitor::State::Down, false, quint32(i % 50)}});
    ResultStore store(QString::fromLocal8Bit(argv[1]));
    const qint64 start = QDateTime::currentMSecsSinceEpoch();
    qint64 until = 0;
    char line[64];
    for (qint64 n = 1; count == 0 || n <= count; ++n) {
        while (steps && n > until) {
            if (!std::fgets(line, sizeof line, stdin))
                return 0;
            until = n - 1 + std::atoll(line);
        }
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
