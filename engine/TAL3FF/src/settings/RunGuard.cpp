/*
 * A process-wide atomic flag admits one guard at a time, without waiting.
 */
#include "RunGuard.h"

#include <atomic>

namespace tal3ff {

namespace {
std::atomic<bool> held{false};
}

RunGuard::RunGuard() {
    bool expected = false;
    acquired_ = held.compare_exchange_strong(expected, true);
}

RunGuard::~RunGuard() {
    // A refused guard must leave the holder's flag set.
    if (acquired_) held.store(false);
}

bool RunStateBusy() { return held.load(); }

}  // namespace tal3ff
