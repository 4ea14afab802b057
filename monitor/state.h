#pragma once
// What a machine was at one check: it answered, it was silent, or nothing is
// known (no means of probing it, or no check covered the time).
#include <QString>
#include <QtGlobal>

namespace monitor {

enum class State : quint8 { Unknown, Up, Down };

// The texts the host table and ips.log hold for a state: "ok", "erreur",
// and the empty text for Unknown.
inline const QString okText = QStringLiteral("ok");
inline const QString erreurText = QStringLiteral("erreur");

State stateOf(const QString &text);
QString textOf(State state);

}
