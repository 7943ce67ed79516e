#pragma once
// The watchdog of the script host: one thread for the whole process, started
// on first use. A call arms a deadline and a memory cap for its engine and
// disarms them when it returns. When the deadline passes first, the thread
// interrupts that engine (the engine's interrupt is safe to set from another
// thread); while calls are armed it also looks at the process's resident
// memory every few milliseconds and interrupts a call during which it grew
// by more than the call's cap. QJSEngine has no heap limit of its own, and
// the interrupt is what stops a script in its loops. The thread touches
// nothing but the interrupt of armed engines, and after disarm returns it
// never touches that engine again.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <thread>

class QJSEngine;

namespace ScriptControl::detail {

// Why a call was interrupted: its time-out, its memory cap, or a stop asked
// for by the user (interruptAll).
enum class Stop { None, Timeout, Memory, User };

// The resident memory of the process in bytes (0 when it cannot be read).
std::int64_t residentBytes();

class Watchdog {
public:
    static Watchdog& instance();

    using Ticket = std::uint64_t;
    // memoryCap: the growth of the process's resident memory, in bytes, that
    // the call may cause; 0 for none.
    Ticket arm(QJSEngine* engine, std::chrono::milliseconds timeout, std::int64_t memoryCap);
    // What interrupted the call, if anything.
    Stop disarm(Ticket ticket);
    // What interrupted the armed call so far and when (None while it runs on).
    Stop peek(Ticket ticket, std::chrono::steady_clock::time_point& when);
    // Interrupts every armed call now (Stop::User).
    void interruptAll();

    ~Watchdog();

    // How often the memory of armed calls is looked at.
    static constexpr std::chrono::milliseconds kMemoryPoll{5};
    // How long the thread keeps ticking after the last call.
    static constexpr std::chrono::milliseconds kLinger{200};

private:
    Watchdog() = default;
    void loop();

    struct Entry {
        QJSEngine* engine = nullptr;
        std::chrono::steady_clock::time_point deadline;
        std::int64_t memoryCap = 0;
        std::int64_t baseline = -1;  // resident bytes when the thread first saw the call
        Stop stop = Stop::None;
        std::chrono::steady_clock::time_point stoppedAt;
    };

    std::mutex mutex_;
    std::condition_variable wake_;
    std::map<Ticket, Entry> entries_;
    Ticket next_ = 1;
    // When the thread wakes next by itself; an earlier deadline wakes it.
    std::chrono::steady_clock::time_point wakeAt_ = std::chrono::steady_clock::time_point::max();
    std::chrono::steady_clock::time_point idleSince_ = std::chrono::steady_clock::time_point::min();
    bool stopping_ = false;
    std::thread thread_;
};

// Arms on construction, disarms on destruction (or earlier by finish()).
class Deadline {
public:
    Deadline(QJSEngine* engine, std::chrono::milliseconds timeout, std::int64_t memoryCap)
        : ticket_(Watchdog::instance().arm(engine, timeout, memoryCap))
    {
    }
    ~Deadline() { finish(); }
    Deadline(const Deadline&) = delete;
    Deadline& operator=(const Deadline&) = delete;

    Watchdog::Ticket ticket() const { return ticket_; }

    // Disarms; what interrupted the engine for this call, if anything.
    Stop finish()
    {
        if (ticket_ != 0) {
            stop_ = Watchdog::instance().disarm(ticket_);
            ticket_ = 0;
        }
        return stop_;
    }

private:
    Watchdog::Ticket ticket_;
    Stop stop_ = Stop::None;
};

}  // namespace ScriptControl::detail
