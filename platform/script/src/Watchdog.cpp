#include "Watchdog.h"

#include <QJSEngine>

#include <cstdio>
#include <unistd.h>

namespace ScriptControl::detail {

std::int64_t residentBytes()
{
    // The second field of statm: resident pages.
    std::FILE* file = std::fopen("/proc/self/statm", "r");
    if (!file) return 0;
    long long size = 0, resident = 0;
    const int read = std::fscanf(file, "%lld %lld", &size, &resident);
    std::fclose(file);
    if (read != 2) return 0;
    return resident * static_cast<std::int64_t>(sysconf(_SC_PAGESIZE));
}

Watchdog& Watchdog::instance()
{
    static Watchdog watchdog;
    return watchdog;
}

Watchdog::~Watchdog()
{
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
}

Watchdog::Ticket Watchdog::arm(QJSEngine* engine, std::chrono::milliseconds timeout, std::int64_t memoryCap)
{
    std::lock_guard lock(mutex_);
    if (!thread_.joinable()) thread_ = std::thread([this] { loop(); });
    const Ticket ticket = next_++;
    const auto now = std::chrono::steady_clock::now();
    const auto deadline = now + timeout;
    entries_[ticket] = Entry{engine, deadline, memoryCap, -1, Stop::None, {}};
    // Most calls end long before their deadline, and before the thread
    // looks at their memory: the thread is woken only when it would
    // otherwise sleep past this call's first look.
    const auto firstLook = memoryCap > 0 ? std::min(deadline, now + kMemoryPoll) : deadline;
    if (firstLook < wakeAt_) {
        wakeAt_ = firstLook;
        wake_.notify_all();
    }
    return ticket;
}

Stop Watchdog::disarm(Ticket ticket)
{
    std::lock_guard lock(mutex_);
    auto it = entries_.find(ticket);
    if (it == entries_.end()) return Stop::None;
    const Stop stop = it->second.stop;
    entries_.erase(it);
    return stop;
}

Stop Watchdog::peek(Ticket ticket, std::chrono::steady_clock::time_point& when)
{
    std::lock_guard lock(mutex_);
    auto it = entries_.find(ticket);
    if (it == entries_.end()) return Stop::None;
    when = it->second.stoppedAt;
    return it->second.stop;
}

void Watchdog::interruptAll()
{
    std::lock_guard lock(mutex_);
    const auto now = std::chrono::steady_clock::now();
    for (auto& [ticket, entry] : entries_) {
        if (entry.stop != Stop::None) continue;
        entry.engine->setInterrupted(true);
        entry.stop = Stop::User;
        entry.stoppedAt = now;
    }
}

void Watchdog::loop()
{
    std::unique_lock lock(mutex_);
    while (!stopping_) {
        const auto now = std::chrono::steady_clock::now();
        auto next = std::chrono::steady_clock::time_point::max();
        bool capped = false;
        for (const auto& [ticket, entry] : entries_)
            if (entry.stop == Stop::None && entry.memoryCap > 0) capped = true;
        // One reading of the memory serves every armed call.
        const std::int64_t resident = capped ? residentBytes() : 0;
        for (auto& [ticket, entry] : entries_) {
            if (entry.stop != Stop::None) continue;
            if (entry.deadline <= now) {
                entry.engine->setInterrupted(true);
                entry.stop = Stop::Timeout;
                entry.stoppedAt = now;
                continue;
            }
            if (entry.memoryCap > 0 && resident > 0) {
                if (entry.baseline < 0) {
                    entry.baseline = resident;
                } else if (resident - entry.baseline > entry.memoryCap) {
                    entry.engine->setInterrupted(true);
                    entry.stop = Stop::Memory;
                    entry.stoppedAt = now;
                    continue;
                }
                next = std::min(next, now + kMemoryPoll);
            }
            next = std::min(next, entry.deadline);
        }
        // Calls come in bursts (one per node, record and chromosome): while
        // they come the thread keeps ticking, so that arming one need not
        // wake it; it sleeps for good after a while without calls.
        if (entries_.empty()) {
            if (idleSince_ == std::chrono::steady_clock::time_point::min()) idleSince_ = now;
            if (now - idleSince_ < kLinger) next = now + kMemoryPoll;
        } else {
            idleSince_ = std::chrono::steady_clock::time_point::min();
        }
        wakeAt_ = next;
        if (next == std::chrono::steady_clock::time_point::max())
            wake_.wait(lock);
        else
            wake_.wait_until(lock, next);
    }
}

}  // namespace ScriptControl::detail
