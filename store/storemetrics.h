#pragma once
// The store's figures for the metrics file and the agent's endpoint, the one
// place they are described: whether it takes the checks, from the first
// check on; when it last kept one, from the first write's end on, kept while
// writes fail so that the age shows; its size, how long the last write and
// fold took and whether the journal is written ahead, while it takes the
// checks only (absent while it fails: they would tell of a store that was).
// The write of a check ends after its metrics are out, so they tell of the
// check before.
#include <QByteArray>

class CheckRecorder;

namespace storemetrics {

QByteArray families(const CheckRecorder &recorder);

}
