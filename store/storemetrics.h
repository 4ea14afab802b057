#pragma once
// The store's figures for the metrics file and the agent's endpoint: whether
// it takes the checks, from the first check on; its size and how long the
// last check took to write, from the first write's end on (the write of a
// check ends after its metrics are out, so they tell of the check before).
#include <QByteArray>

class CheckRecorder;

namespace storemetrics {

QByteArray families(const CheckRecorder &recorder);

}
