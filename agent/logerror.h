#pragma once
// The agent's one line for a line of ips.log it could not write.
#include "core/module1.h"
#include "core/runerror.h"

#include <QString>

QString cannotWriteLog(const Module1 &m, const RunError &error);
