#include "Watchdog.h"

#include <QJSEngine>

namespace ScriptControl::detail {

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

Watchdog::Ticket Watchdog::arm(QJSEngine* engine, std::chrono::milliseconds timeout)
{
    std::lock_guard lock(mutex_);
    if (!thread_.joinable()) thread_ = std::thread([this] { loop(); });
    const Ticket ticket = next_++;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    entries_[ticket] = Entry{engine, deadline, false};
    // Most calls end long before their deadline: the thread is woken only
    // when it would otherwise sleep past this one.
    if (deadline < wakeAt_) {
        wakeAt_ = deadline;
        wake_.notify_all();
    }
    return ticket;
}

bool Watchdog::disarm(Ticket ticket)
{
    std::lock_guard lock(mutex_);
    auto it = entries_.find(ticket);
    if (it == entries_.end()) return false;
    const bool fired = it->second.fired;
    entries_.erase(it);
    return fired;
}

void Watchdog::loop()
{
    std::unique_lock lock(mutex_);
    while (!stopping_) {
        auto now = std::chrono::steady_clock::now();
        auto next = std::chrono::steady_clock::time_point::max();
        for (auto& [ticket, entry] : entries_) {
            if (entry.fired) continue;
            if (entry.deadline <= now) {
                entry.engine->setInterrupted(true);
                entry.fired = true;
            } else if (entry.deadline < next) {
                next = entry.deadline;
            }
        }
        wakeAt_ = next;
        if (next == std::chrono::steady_clock::time_point::max())
            wake_.wait(lock);
        else
            wake_.wait_until(lock, next);
    }
}

}  // namespace ScriptControl::detail
