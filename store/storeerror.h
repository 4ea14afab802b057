#pragma once
// Why the results could not be kept. The checks and ips.log never depend on
// it: whoever shows it says that checking goes on.
#include <QMetaType>
#include <QString>
#include <optional>

struct StoreError {
    enum class Kind { CannotOpen, Unsafe, Locked, Corrupt, DiskFull, Other };
    Kind kind = Kind::Other;
    QString file;     // the database's path
    QString detail;   // the database's own words, for the curious

    // One French sentence, e.g. for a status line or standard error.
    QString text() const;
    bool operator==(const StoreError &) const = default;
};
Q_DECLARE_METATYPE(StoreError)

using MaybeStoreError = std::optional<StoreError>;
