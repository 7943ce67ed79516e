#include "ScriptControl/ScriptControl.h"

#include "Watchdog.h"
#include "qlm/Component.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QJSEngine>
#include <QJSValue>
#include <QStringList>

#include <atomic>
#include <clocale>
#include <cmath>
#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

namespace ScriptControl {
namespace {

constexpr const char* kSource = "ScriptControl";
constexpr const char* kCompileSource = "JScript compilation error";
constexpr const char* kRuntimeSource = "JScript runtime error";
// Arrays nested deeper than this (or arrays that hold themselves) do not cross.
constexpr int kMaxDepth = 64;
// How long a stopped call may take to end before its thread is given up.
constexpr auto kGrace = std::chrono::milliseconds(250);
// How long a call waits before the wait handler first runs, and between runs.
constexpr auto kServeAfter = std::chrono::milliseconds(20);
// How long either side of a hand-over spins before it sleeps: calls come in
// bursts, and a sleeping thread takes microseconds to wake.
constexpr auto kSpin = std::chrono::microseconds(200);

std::atomic<WaitHandler> g_waitHandler{nullptr};

// One turn of a spin: a yield, so that the other side runs at once when
// both share a core, and the core goes to others on a loaded machine (a
// pause alone held it from them, and from the other side, measured).
inline void relax() { std::this_thread::yield(); }

// The engine needs an application object. The program has one; a process
// without one (a tool, a test) gets a core application created here, with the
// C locale left as it was so that number formatting elsewhere does not change.
void ensureApplication()
{
    static std::once_flag once;
    std::call_once(once, [] {
        if (QCoreApplication::instance()) return;
        const char* current = std::setlocale(LC_ALL, nullptr);
        const std::string saved = current ? current : "C";
        static int argc = 1;
        static char name[] = "quillmar";
        static char* argv[] = {name, nullptr};
        new QCoreApplication(argc, argv);  // lives as long as the process
        std::setlocale(LC_ALL, saved.c_str());
    });
}

// The script code of the host's own, run in every fresh engine. Promise
// goes: its reactions would run later from the event loop, outside every
// call and its time-out (and JScript has none). Array.prototype.fill is
// script code here, as the standard defines it: the engine's own is one
// native loop that neither the time-out nor the memory cap reaches
// (filling a hundred million elements takes seconds and gigabytes).
constexpr const char* kPrelude =
    "Object.defineProperty(Array.prototype, 'toArray', {"
    "value: function toArray() { return Array.prototype.slice.call(this); },"
    "writable: true, configurable: true, enumerable: false});"
    "(function () {"
    " function integer(v) { v = Number(v); return v !== v ? 0 : Math.trunc(v); }"
    " Object.defineProperty(Array.prototype, 'fill', {"
    " value: function fill(value) {"
    "  var o = Object(this);"
    "  var length = Math.min(Math.max(integer(o.length), 0), 9007199254740991);"
    "  var start = integer(arguments[1]);"
    "  var k = start < 0 ? Math.max(length + start, 0) : Math.min(start, length);"
    "  var end = arguments[2] === undefined ? length : integer(arguments[2]);"
    "  var last = end < 0 ? Math.max(length + end, 0) : Math.min(end, length);"
    "  for (; k < last; k++) o[k] = value;"
    "  return o; },"
    " writable: true, configurable: true, enumerable: false});"
    "})();"
    "delete this.Promise;";

// Calls f with the arguments and tells a thrown value from a returned one.
// It holds its own reference to Reflect.apply, so scripts that replace
// apply or Reflect do not change how the host calls them.
constexpr const char* kCallHelper =
    "(function (apply) { return function (f, args) {"
    " try { return [true, apply(f, undefined, args)]; } catch (e) { return [false, e]; } }; })"
    "(Reflect.apply)";

// A script value that has no variant form (an object, a function): callers
// can hold it, but it converts to nothing.
// Nothing of the script object is read: its toString or getters could run
// without end.
class ScriptObject : public qlm::Object {};

std::string toUtf8(const QString& s)
{
    const QByteArray bytes = s.toUtf8();
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

QString fromUtf8(std::string_view s)
{
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

// Serial date (days since 1899-12-30, the fraction the time of day; for
// negative serials the fraction still counts forward from midnight).
const QDateTime& epoch()
{
    static const QDateTime e(QDate(1899, 12, 30), QTime(0, 0));
    return e;
}

QDateTime fromSerial(double serial)
{
    const double days = std::trunc(serial);
    const double fraction = std::fabs(serial - days);
    return epoch().addDays(static_cast<qint64>(days)).addMSecs(std::llround(fraction * 86400000.0));
}

double toSerial(const QDateTime& when)
{
    const QDateTime local = when.toLocalTime();
    const double days = static_cast<double>(epoch().date().daysTo(local.date()));
    const double fraction = local.time().msecsSinceStartOfDay() / 86400000.0;
    return days >= 0 ? days + fraction : days - fraction;
}


// Raised inside a call on the engine's thread: the error record travels with it.
struct CallFailure {
    ScriptError error;
};

[[noreturn]] void fail(ScriptError& record, std::int32_t number, const char* source, std::string description)
{
    record.Number = number;
    record.Source = source;
    record.Description = std::move(description);
    throw CallFailure{record};
}

// What a call hands to the engine's thread and gets back. Shared, so that a
// call given up on leaves its thread something valid to write into.
struct Call {
    enum class Kind { Evaluate, Run, CollectGarbage } kind = Kind::Evaluate;
    std::string text;  // the code, or the procedure's name
    // The caller's arguments: read only before the script runs, while the
    // caller waits (a call is given up on only once they are read).
    const qlm::VariantArray* parameters = nullptr;
    std::atomic<bool> argumentsRead{false};
    qlm::Variant result;
    bool failed = false;
    bool interrupted = false;  // the engine was interrupted during the call
    ScriptError error;
};

// The engine and everything made of it: created, used and destroyed on the
// engine's thread only.
class Host {
public:
    Host()
    {
        engine_ = std::make_unique<QJSEngine>();
        engine_->evaluate(QString::fromLatin1(kPrelude));
        callHelper_ = engine_->evaluate(QString::fromLatin1(kCallHelper));
    }

    QJSEngine* engine() const { return engine_.get(); }

    void perform(Call& call)
    {
        try {
            switch (call.kind) {
            case Call::Kind::Evaluate: call.result = evaluate(call.text, call.error); break;
            case Call::Kind::Run: call.result = run(call, call.error); break;
            case Call::Kind::CollectGarbage: engine_->collectGarbage(); break;
            }
        } catch (const CallFailure& failure) {
            call.failed = true;
            call.error = failure.error;
        } catch (const std::bad_alloc&) {
            call.failed = true;
            call.error = ScriptError{};
            call.error.Number = errnum::OutOfMemory;
            call.error.Source = kSource;
            call.error.Description = "Out of memory: the script's value could not be held";
        } catch (...) {
            call.failed = true;
            call.error = ScriptError{};
            call.error.Number = errnum::Exception;
            call.error.Source = kSource;
            call.error.Description = "The script host failed";
        }
        // What the engine answered after it was interrupted is not the
        // script's answer (a getter, a toString cut short).
        call.interrupted = engine_->isInterrupted();
    }

private:
    qlm::Variant run(Call& call, ScriptError& record)
    {
        struct Read {
            std::atomic<bool>& read;
            ~Read() { read.store(true); }
        } read{call.argumentsRead};
        const std::string& procedure = call.text;
        const qlm::VariantArray& parameters = *call.parameters;
        const QString name = fromUtf8(procedure);
        QJSValue function = engine_->globalObject().property(name);
        if (function.isUndefined())
            fail(record, errnum::ReferenceError, kRuntimeSource, "The procedure '" + procedure + "' is not defined");
        if (!function.isCallable())
            fail(record, errnum::TypeError, kRuntimeSource, "'" + procedure + "' is not a function");
        QJSValue args = engine_->newArray(static_cast<quint32>(parameters.size()));
        for (std::size_t i = 0; i < parameters.size(); ++i)
            args.setProperty(static_cast<quint32>(i), toScript(parameters[i], 0, record));
        call.argumentsRead.store(true);

        const QJSValue outcome = callHelper_.call({function, args});
        if (engine_->isInterrupted()) return {};
        if (outcome.isError() || !outcome.property(0).toBool()) {
            // The helper's own result is an error only when the engine was
            // interrupted before the helper could catch anything.
            const QJSValue thrown = outcome.isError() ? outcome : outcome.property(1);
            failThrown(thrown, QStringList(), record);
        }
        return fromScript(outcome.property(1), 0, record);
    }

    qlm::Variant evaluate(const std::string& code, ScriptError& record)
    {
        // Each text gets its own name, so that a line always counts within
        // the text that holds it.
        const QString fileName = QStringLiteral("code%1").arg(++blockNumber_);
        QStringList stack;
        const QJSValue result = engine_->evaluate(fromUtf8(code), fileName, 1, &stack);
        if (engine_->isInterrupted()) return {};
        // A thrown value leaves a stack trace; a returned Error object does not.
        if (!stack.isEmpty()) failThrown(result, stack, record);
        return fromScript(result, 0, record);
    }

    // Stack frames read "function:line:column:file:name".
    static void frameLine(const QStringList& stack, std::int32_t& line, std::int32_t& column)
    {
        if (stack.isEmpty()) return;
        const QStringList parts = stack.first().split(QLatin1Char(':'));
        if (parts.size() < 3) return;
        bool ok = false;
        const int l = parts[1].toInt(&ok);
        if (ok && l > 0) line = l;
        const int c = parts[2].toInt(&ok);
        if (ok && c > 0) column = c;
    }

    // Reads the thrown value under the call's watchdog: its message or
    // toString may be script code of any length.
    [[noreturn]] void failThrown(const QJSValue& thrown, const QStringList& stack, ScriptError& record)
    {
        std::int32_t number = errnum::Exception;
        const char* source = kRuntimeSource;
        std::string description;
        std::int32_t line = 0;
        std::int32_t column = 0;
        frameLine(stack, line, column);
        if (thrown.isError()) {
            switch (thrown.errorType()) {
            case QJSValue::SyntaxError:
                number = errnum::SyntaxError;
                source = kCompileSource;
                break;
            case QJSValue::ReferenceError: number = errnum::ReferenceError; break;
            case QJSValue::TypeError: number = errnum::TypeError; break;
            case QJSValue::RangeError: number = errnum::RangeError; break;
            default: break;
            }
            description = toUtf8(thrown.property(QStringLiteral("message")).toString());
            const QJSValue lineNumber = thrown.property(QStringLiteral("lineNumber"));
            if (lineNumber.isNumber() && lineNumber.toInt() > 0) line = lineNumber.toInt();
        } else {
            description = "Exception thrown and not caught: " + toUtf8(thrown.toString());
        }
        record.Line = line;
        record.Column = column;
        fail(record, number, source, description);
    }

    QJSValue toScript(const qlm::Variant& value, int depth, ScriptError& record)
    {
        using qlm::VarType;
        switch (value.type()) {
        case VarType::Empty: return QJSValue(QJSValue::UndefinedValue);
        case VarType::Null: return QJSValue(QJSValue::NullValue);
        case VarType::Boolean: return QJSValue(value.toBool());
        case VarType::Int16:
        case VarType::Int32: return QJSValue(static_cast<int>(value.toInt32()));
        case VarType::Double: return QJSValue(value.toDouble());
        case VarType::Date: return engine_->toScriptValue(fromSerial(value.toDate().serial));
        case VarType::Text: return QJSValue(fromUtf8(value.toText()));
        case VarType::Array: {
            if (depth >= kMaxDepth) tooDeep(record);
            const auto& items = value.toArray();
            QJSValue array = engine_->newArray(static_cast<quint32>(items.size()));
            for (std::size_t i = 0; i < items.size(); ++i)
                array.setProperty(static_cast<quint32>(i), toScript(items[i], depth + 1, record));
            return array;
        }
        case VarType::Object: break;
        }
        fail(record, errnum::TypeMismatch, kSource, "Type mismatch: objects cannot be handed to a script");
    }

    // Runs on the engine's thread under the call's watchdog: an element's
    // getter is script code, and a long array is read only while the call's
    // time and memory last (the loop looks at the interrupt as it goes).
    qlm::Variant fromScript(const QJSValue& value, int depth, ScriptError& record)
    {
        if (value.isUndefined()) return {};
        if (value.isNull()) return qlm::Variant::null();
        if (value.isBool()) return qlm::Variant(value.toBool());
        if (value.isNumber()) {
            const double d = value.toNumber();
            if (std::isfinite(d) && d == std::trunc(d) && d >= -2147483648.0 && d <= 2147483647.0 &&
                !(d == 0.0 && std::signbit(d)))
                return qlm::Variant(static_cast<std::int32_t>(d));
            return qlm::Variant(d);
        }
        if (value.isString()) return qlm::Variant(toUtf8(value.toString()));
        if (value.isDate()) return qlm::Variant(qlm::DateValue{toSerial(value.toDateTime())});
        if (value.isArray()) {
            if (depth >= kMaxDepth) tooDeep(record);
            const quint32 length = value.property(QStringLiteral("length")).toUInt();
            qlm::VariantArray items;
            // The length is the script's word: room grows with what is read.
            items.reserve(std::min<quint32>(length, 4096));
            for (quint32 i = 0; i < length; ++i) {
                if ((i & 1023) == 0 && engine_->isInterrupted()) return {};
                items.push_back(fromScript(value.property(i), depth + 1, record));
            }
            return qlm::Variant(std::move(items));
        }
        return qlm::Variant(std::make_shared<ScriptObject>());
    }

    [[noreturn]] static void tooDeep(ScriptError& record)
    {
        fail(record, errnum::TypeMismatch, kSource,
             "Type mismatch: arrays nested deeper than " + std::to_string(kMaxDepth) + " levels cannot cross");
    }

    std::unique_ptr<QJSEngine> engine_;
    QJSValue callHelper_;
    int blockNumber_ = 0;
};

// The engines' threads that were given up on and have not ended. The
// process waits for them at its end (a while at most), so that their
// engines are destroyed, not left running while everything else goes.
class AbandonedThreads {
public:
    static AbandonedThreads& instance()
    {
        static AbandonedThreads threads;
        return threads;
    }
    void add()
    {
        std::lock_guard lock(mutex_);
        ++running_;
    }
    void ended()
    {
        {
            std::lock_guard lock(mutex_);
            --running_;
        }
        none_.notify_all();
    }
    ~AbandonedThreads()
    {
        std::unique_lock lock(mutex_);
        none_.wait_for(lock, std::chrono::seconds(30), [&] { return running_ == 0; });
    }

private:
    std::mutex mutex_;
    std::condition_variable none_;
    int running_ = 0;
};

// The thread a control's engine lives on, one call at a time. The caller
// hands a call over and waits for it; a call that does not end after it was
// stopped (a single built-in call that runs long, which the interrupt does
// not reach) is given up on: the thread is left to finish it, destroy its
// engine and end, and the control makes a new one.
class EngineThread {
public:
    EngineThread() : shared_(std::make_shared<Shared>())
    {
        std::thread([shared = shared_] { loop(*shared); }).detach();
        std::unique_lock lock(shared_->mutex);
        shared_->toCaller.wait(lock, [&] { return shared_->ready; });
        if (!shared_->host) throw std::bad_alloc();
    }
    ~EngineThread()
    {
        {
            std::lock_guard lock(shared_->mutex);
            shared_->quit = true;
        }
        shared_->toThread.notify_one();
        // A thread given up on is not waited for; any other ends its engine
        // before the control is gone.
        if (!abandoned_) {
            std::unique_lock lock(shared_->mutex);
            shared_->toCaller.wait(lock, [&] { return shared_->ended; });
        }
    }
    EngineThread(const EngineThread&) = delete;
    EngineThread& operator=(const EngineThread&) = delete;

    QJSEngine* engine() const { return shared_->engine; }

    // The hand-over takes no lock while the other side spins: a side that
    // goes to sleep says so first, and is woken only then.
    void post(std::shared_ptr<Call> call)
    {
        shared_->call = std::move(call);
        shared_->done.store(false);
        shared_->posted.store(true);
        if (shared_->threadSleeps.load()) {
            { std::lock_guard lock(shared_->mutex); }
            shared_->toThread.notify_one();
        }
    }

    // Whether the call posted last has ended, waiting at most until `until`.
    bool waitUntil(std::chrono::steady_clock::time_point until)
    {
        const auto spinEnd = std::min(until, std::chrono::steady_clock::now() + kSpin);
        while (!shared_->done.load()) {
            if (std::chrono::steady_clock::now() < spinEnd) {
                relax();
                continue;
            }
            {
                std::unique_lock lock(shared_->mutex);
                shared_->callerSleeps.store(true);
                const bool done = shared_->toCaller.wait_until(lock, until, [&] { return shared_->done.load(); });
                shared_->callerSleeps.store(false);
                if (!done) return false;
                break;
            }
        }
        shared_->call.reset();
        return true;
    }

    void abandon()
    {
        abandoned_ = true;
        std::lock_guard lock(shared_->mutex);
        if (shared_->ended) return;
        AbandonedThreads::instance().add();
        shared_->abandoned = true;
    }

private:
    struct Shared {
        std::mutex mutex;
        std::condition_variable toThread, toCaller;
        std::shared_ptr<Call> call;
        std::atomic<bool> posted{false}, done{false};
        std::atomic<bool> threadSleeps{false}, callerSleeps{false};
        bool abandoned = false;
        bool quit = false, ready = false, ended = false;
        std::unique_ptr<Host> host;
        QJSEngine* engine = nullptr;
    };

    static void loop(Shared& shared)
    {
        try {
            shared.host = std::make_unique<Host>();
            shared.engine = shared.host->engine();
        } catch (...) {
        }
        {
            std::lock_guard lock(shared.mutex);
            shared.ready = true;
        }
        shared.toCaller.notify_all();
        while (shared.host) {
            const auto spinEnd = std::chrono::steady_clock::now() + kSpin;
            while (!shared.posted.load() && std::chrono::steady_clock::now() < spinEnd) relax();
            if (!shared.posted.load()) {
                std::unique_lock lock(shared.mutex);
                shared.threadSleeps.store(true);
                shared.toThread.wait(lock, [&] { return shared.quit || shared.posted.load(); });
                shared.threadSleeps.store(false);
                if (!shared.posted.load()) break;
            }
            shared.posted.store(false);
            const std::shared_ptr<Call> call = shared.call;
            shared.host->perform(*call);
            shared.done.store(true);
            if (shared.callerSleeps.load()) {
                { std::lock_guard lock(shared.mutex); }
                shared.toCaller.notify_all();
            }
        }
        shared.host.reset();
        bool abandoned = false;
        {
            std::lock_guard lock(shared.mutex);
            shared.ended = true;
            abandoned = shared.abandoned;
        }
        shared.toCaller.notify_all();
        if (abandoned) AbandonedThreads::instance().ended();
    }

    std::shared_ptr<Shared> shared_;
    bool abandoned_ = false;
};

class ScriptControlImpl : public qlm::Object,
                          public IScriptControl,
                          public std::enable_shared_from_this<ScriptControlImpl> {
public:
    ScriptControlImpl()
    {
        ensureApplication();
        thread_ = std::make_unique<EngineThread>();
    }
    ~ScriptControlImpl() override = default;

    std::string Language() const override { return "JScript"; }
    void SetLanguage(std::string_view language) override
    {
        ClearError();
        if (!equalsNoCase(language, "JScript"))
            fail(errnum::InvalidPropertyValue, kSource,
                 "Invalid property value: the language '" + std::string(language) +
                     "' is not available (only JScript is)");
    }
    bool AllowUI() const override { return allowUI_; }
    void SetAllowUI(bool allow) override { allowUI_ = allow; }
    std::int32_t Timeout() const override { return timeout_; }
    void SetTimeout(std::int32_t milliseconds) override { timeout_ = milliseconds; }
    std::int32_t MemoryLimit() const override { return memoryLimit_; }
    void SetMemoryLimit(std::int32_t megabytes) override { memoryLimit_ = megabytes; }

    void Reset() override
    {
        ClearError();
        if (busy_)
            fail(errnum::Busy, kSource, "The script host is busy: a call of this control is still running");
        code_.clear();
        // A fresh engine on a fresh thread.
        thread_.reset();
        thread_ = std::make_unique<EngineThread>();
    }

    void AddCode(std::string_view code) override
    {
        ClearError();
        auto call = std::make_shared<Call>();
        call->text = std::string(code);
        perform(call);
        code_.push_back(std::move(call->text));
    }

    qlm::Variant Eval(std::string_view expression) override
    {
        ClearError();
        auto call = std::make_shared<Call>();
        call->text = std::string(expression);
        perform(call);
        return std::move(call->result);
    }

    qlm::Variant Run(std::string_view procedure, const qlm::VariantArray& parameters) override
    {
        ClearError();
        auto call = std::make_shared<Call>();
        call->kind = Call::Kind::Run;
        call->text = std::string(procedure);
        call->parameters = &parameters;
        perform(call);
        return std::move(call->result);
    }

    const ScriptError& Error() const override { return error_; }
    void ClearError() override { error_ = ScriptError{}; }

private:
    static bool equalsNoCase(std::string_view a, std::string_view b)
    {
        if (a.size() != b.size()) return false;
        for (std::size_t i = 0; i < a.size(); ++i) {
            auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
            if (lower(a[i]) != lower(b[i])) return false;
        }
        return true;
    }

    std::chrono::milliseconds effectiveTimeout() const
    {
        return std::chrono::milliseconds(timeout_ > 0 ? timeout_ : kDefaultTimeout);
    }

    std::int64_t memoryCap() const
    {
        return static_cast<std::int64_t>(memoryLimit_ > 0 ? memoryLimit_ : kDefaultMemoryLimit) * 1024 * 1024;
    }

    // A fresh engine after one was given up on, with the code added since
    // the last Reset added again (what calls stored in globals is not).
    void renewEngine()
    {
        thread_ = std::make_unique<EngineThread>();
        const std::vector<std::string> code = code_;
        for (const auto& text : code) {
            auto call = std::make_shared<Call>();
            call->text = text;
            try {
                perform(call);
            } catch (const qlm::Error&) {
                // It compiled and ran before; what fails now stays undefined.
            }
        }
    }

    // Runs the call on the engine's thread under the time-out and the memory
    // cap and waits for it, serving the wait handler while it waits long;
    // raises the call's error.
    void perform(const std::shared_ptr<Call>& call)
    {
        if (busy_)
            fail(errnum::Busy, kSource, "The script host is busy: a call of this control is still running");
        // The wait handler may release the control's last owner.
        const auto keep = weak_from_this().lock();
        if (!thread_) {
            try {
                renewEngine();
            } catch (const std::bad_alloc&) {
                thread_.reset();
                fail(errnum::OutOfMemory, kSource, "Out of memory: no engine could be made for the script");
            } catch (const std::system_error&) {
                thread_.reset();
                fail(errnum::OutOfMemory, kSource, "Out of memory: no thread could be made for the script");
            }
        }
        busy_ = true;
        struct Idle {
            bool& busy;
            ~Idle() { busy = false; }
        } idle{busy_};

        detail::Stop stop = detail::Stop::None;
        bool ended = false;
        {
            QJSEngine* engine = thread_->engine();
            detail::Deadline deadline(engine, effectiveTimeout(), memoryCap());
            thread_->post(call);
            const auto start = std::chrono::steady_clock::now();
            auto serveAt = start + kServeAfter;
            // Most calls end within the first wait; the watchdog is asked
            // only about longer ones.
            for (bool first = true;; first = false) {
                auto until = serveAt;
                std::chrono::steady_clock::time_point stoppedAt;
                const detail::Stop seen =
                    first ? detail::Stop::None : detail::Watchdog::instance().peek(deadline.ticket(), stoppedAt);
                if (seen != detail::Stop::None) until = std::min(until, stoppedAt + kGrace);
                if (thread_->waitUntil(until)) {
                    ended = true;
                    break;
                }
                const auto now = std::chrono::steady_clock::now();
                if (seen != detail::Stop::None && now >= stoppedAt + kGrace) break;
                if (now >= serveAt) {
                    if (WaitHandler handler = g_waitHandler.load()) handler();
                    serveAt = std::chrono::steady_clock::now() + kServeAfter;
                }
            }
            stop = deadline.finish();
            if (stop != detail::Stop::None && ended) engine->setInterrupted(false);
        }
        if (!ended) {
            // The call did not end when it was stopped: its thread is left
            // to it, and the next call gets a fresh engine. The arguments
            // are the caller's: they are read (at once, in script terms)
            // before the call is let go.
            while (call->kind == Call::Kind::Run && !call->argumentsRead.load()) std::this_thread::yield();
            thread_->abandon();
            thread_.reset();
        } else if (stop == detail::Stop::Memory) {
            // What the stopped call left unreferenced goes at once.
            auto collect = std::make_shared<Call>();
            collect->kind = Call::Kind::CollectGarbage;
            thread_->post(collect);
            thread_->waitUntil(std::chrono::steady_clock::time_point::max());
        }
        if (stop != detail::Stop::None && (!ended || call->failed || call->interrupted)) failStopped(stop);
        if (call->interrupted) failStopped(detail::Stop::User);
        if (call->failed) {
            error_ = call->error;
            qlm::raise(error_.Number, kSource, error_.Description);
        }
    }

    [[noreturn]] void failStopped(detail::Stop stop)
    {
        if (stop == detail::Stop::Memory)
            fail(errnum::OutOfMemory, kSource,
                 "Out of memory: the script took more than " + std::to_string(memoryCap() / (1024 * 1024)) +
                     " MB and was stopped");
        if (stop == detail::Stop::User) fail(errnum::Stopped, kSource, "The script was stopped");
        fail(errnum::Timeout, kSource,
             "The script ran longer than the time-out of " + std::to_string(effectiveTimeout().count()) +
                 " ms and was stopped");
    }

    [[noreturn]] void fail(std::int32_t number, const char* source, std::string description)
    {
        error_ = ScriptError{};
        error_.Number = number;
        error_.Source = source;
        error_.Description = description;
        qlm::raise(number, kSource, std::move(description));
    }

    std::unique_ptr<EngineThread> thread_;
    std::vector<std::string> code_;  // what AddCode added since the last Reset
    bool busy_ = false;
    bool allowUI_ = false;
    std::int32_t timeout_ = kDefaultTimeout;
    std::int32_t memoryLimit_ = kDefaultMemoryLimit;
    ScriptError error_;
};

}  // namespace

std::shared_ptr<IScriptControl> create()
{
    return std::make_shared<ScriptControlImpl>();
}

void setWaitHandler(WaitHandler handler) { g_waitHandler.store(handler); }

void stopRunningCalls() { detail::Watchdog::instance().interruptAll(); }

}  // namespace ScriptControl

QLM_COMPONENT_LIBRARY(ScriptControl)
{
    registry.add<ScriptControl::ScriptControlImpl>("ScriptControl.ScriptControl");
}
