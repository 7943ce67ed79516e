#pragma once
// The time-out watchdog of the script host: one thread for the whole process,
// started on first use. A call arms a deadline for its engine and disarms it
// when it returns; when a deadline passes first, the thread interrupts that
// engine (the engine's interrupt is safe to set from another thread). The
// thread touches nothing but the interrupt of armed engines, and after
// disarm returns it never touches that engine again.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <thread>

class QJSEngine;

namespace ScriptControl::detail {

class Watchdog {
public:
    static Watchdog& instance();

    using Ticket = std::uint64_t;
    Ticket arm(QJSEngine* engine, std::chrono::milliseconds timeout);
    // True when the deadline had passed and the engine was interrupted.
    bool disarm(Ticket ticket);

    ~Watchdog();

private:
    Watchdog() = default;
    void loop();

    struct Entry {
        QJSEngine* engine = nullptr;
        std::chrono::steady_clock::time_point deadline;
        bool fired = false;
    };

    std::mutex mutex_;
    std::condition_variable wake_;
    std::map<Ticket, Entry> entries_;
    Ticket next_ = 1;
    // When the thread wakes next by itself; an earlier deadline wakes it.
    std::chrono::steady_clock::time_point wakeAt_ = std::chrono::steady_clock::time_point::max();
    bool stopping_ = false;
    std::thread thread_;
};

// Arms on construction, disarms on destruction (or earlier by finish()).
class Deadline {
public:
    Deadline(QJSEngine* engine, std::chrono::milliseconds timeout)
        : ticket_(Watchdog::instance().arm(engine, timeout))
    {
    }
    ~Deadline() { finish(); }
    Deadline(const Deadline&) = delete;
    Deadline& operator=(const Deadline&) = delete;

    // Disarms; true when the engine was interrupted for this call.
    bool finish()
    {
        if (ticket_ != 0) {
            fired_ = Watchdog::instance().disarm(ticket_);
            ticket_ = 0;
        }
        return fired_;
    }

private:
    Watchdog::Ticket ticket_;
    bool fired_ = false;
};

}  // namespace ScriptControl::detail
