#pragma once
// The "Historique" window opened from the running program: what its checks
// see is recorded from its first check on, so that the window also knows the
// machines that never changed; the tray's menu and "Log > Historique..."
// open it.
#include <QtGlobal>
#include <functional>

class CheckSource;
class Module1;

void offerHistory(CheckSource &form, const Module1 &m, std::function<qint64()> now);
