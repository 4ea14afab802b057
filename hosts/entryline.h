#pragma once
// An entry line of ips.txt, "<address>;<description>": cut at its first ";",
// since a description may hold more. Every reader of the list cuts it so.
#include <QString>
#include <optional>

namespace entryline {

struct Entry {
    QString ip;
    QString desc;
};

// Nothing when the line has no ";".
std::optional<Entry> split(const QString &line);

// What stands before the first ";", or the whole line when it has none.
QString addressOf(const QString &line);

// The line of an entry: the address, ";", the description.
QString join(const QString &ip, const QString &desc);

}
