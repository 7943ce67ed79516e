#include "ScriptControl/ScriptControl.h"

#include "Watchdog.h"
#include "qlm/Component.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QJSEngine>
#include <QJSValue>
#include <QStringList>

#include <clocale>
#include <cmath>
#include <mutex>

namespace ScriptControl {
namespace {

constexpr const char* kSource = "ScriptControl";
constexpr const char* kCompileSource = "JScript compilation error";
constexpr const char* kRuntimeSource = "JScript runtime error";
// Arrays nested deeper than this (or arrays that hold themselves) do not cross.
constexpr int kMaxDepth = 64;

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
// call and its time-out (and JScript has none).
constexpr const char* kPrelude =
    "Object.defineProperty(Array.prototype, 'toArray', {"
    "value: function toArray() { return Array.prototype.slice.call(this); },"
    "writable: true, configurable: true, enumerable: false});"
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
class ScriptObject : public qlm::Object {
public:
    explicit ScriptObject(std::string text) : text_(std::move(text)) {}
    const std::string& text() const { return text_; }

private:
    std::string text_;
};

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

class ScriptControlImpl : public qlm::Object, public IScriptControl {
public:
    ScriptControlImpl() { newEngine(); }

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
        newEngine();
    }

    void AddCode(std::string_view code) override
    {
        ClearError();
        evaluate(code);
    }

    qlm::Variant Eval(std::string_view expression) override
    {
        ClearError();
        return evaluate(expression);
    }

    qlm::Variant Run(std::string_view procedure, const qlm::VariantArray& parameters) override
    {
        ClearError();
        const QString name = fromUtf8(procedure);
        QJSValue function = engine_->globalObject().property(name);
        if (function.isUndefined())
            fail(errnum::ReferenceError, kRuntimeSource,
                 "The procedure '" + std::string(procedure) + "' is not defined");
        if (!function.isCallable())
            fail(errnum::TypeError, kRuntimeSource, "'" + std::string(procedure) + "' is not a function");
        QJSValue args = engine_->newArray(static_cast<quint32>(parameters.size()));
        for (std::size_t i = 0; i < parameters.size(); ++i)
            args.setProperty(static_cast<quint32>(i), toScript(parameters[i], 0));

        QJSValue outcome;
        detail::Stop stop = detail::Stop::None;
        {
            detail::Deadline deadline(engine_.get(), effectiveTimeout(), memoryCap());
            outcome = callHelper_.call({function, args});
            stop = deadline.finish();
        }
        if (stop != detail::Stop::None) engine_->setInterrupted(false);
        if (outcome.isError() || !outcome.property(0).toBool()) {
            // The helper's own result is an error only when the engine was
            // interrupted before the helper could catch anything.
            const QJSValue thrown = outcome.isError() ? outcome : outcome.property(1);
            if (stop != detail::Stop::None) failStopped(stop);
            failThrown(thrown, QStringList());
        }
        return fromScript(outcome.property(1), 0);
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

    void newEngine()
    {
        ensureApplication();
        callHelper_ = QJSValue();
        engine_ = std::make_unique<QJSEngine>();
        engine_->evaluate(QString::fromLatin1(kPrelude));
        callHelper_ = engine_->evaluate(QString::fromLatin1(kCallHelper));
        blockNumber_ = 0;
    }

    qlm::Variant evaluate(std::string_view code)
    {
        // Each text gets its own name, so that a line always counts within
        // the text that holds it.
        const QString fileName = QStringLiteral("code%1").arg(++blockNumber_);
        QStringList stack;
        QJSValue result;
        detail::Stop stop = detail::Stop::None;
        {
            detail::Deadline deadline(engine_.get(), effectiveTimeout(), memoryCap());
            result = engine_->evaluate(fromUtf8(code), fileName, 1, &stack);
            stop = deadline.finish();
        }
        if (stop != detail::Stop::None) {
            engine_->setInterrupted(false);
            // A call that ended by itself just as it was stopped keeps its result.
            if (result.isError() || !stack.isEmpty()) failStopped(stop);
        }
        // A thrown value leaves a stack trace; a returned Error object does not.
        if (!stack.isEmpty()) failThrown(result, stack);
        return fromScript(result, 0);
    }

    std::int64_t memoryCap() const
    {
        return static_cast<std::int64_t>(memoryLimit_ > 0 ? memoryLimit_ : kDefaultMemoryLimit) * 1024 * 1024;
    }

    [[noreturn]] void failStopped(detail::Stop stop)
    {
        if (stop == detail::Stop::Memory) {
            // What the stopped call left unreferenced goes at once.
            engine_->collectGarbage();
            fail(errnum::OutOfMemory, kSource,
                 "Out of memory: the script took more than " +
                     std::to_string(memoryCap() / (1024 * 1024)) + " MB and was stopped");
        }
        fail(errnum::Timeout, kSource,
             "The script ran longer than the time-out of " + std::to_string(effectiveTimeout().count()) +
                 " ms and was stopped");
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

    [[noreturn]] void failThrown(const QJSValue& thrown, const QStringList& stack)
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
        error_.Line = line;
        error_.Column = column;
        fail(number, source, description);
    }

    [[noreturn]] void fail(std::int32_t number, const char* source, std::string description)
    {
        error_.Number = number;
        error_.Source = source;
        error_.Description = description;
        qlm::raise(number, kSource, std::move(description));
    }

    QJSValue toScript(const qlm::Variant& value, int depth)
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
            if (depth >= kMaxDepth) tooDeep();
            const auto& items = value.toArray();
            QJSValue array = engine_->newArray(static_cast<quint32>(items.size()));
            for (std::size_t i = 0; i < items.size(); ++i)
                array.setProperty(static_cast<quint32>(i), toScript(items[i], depth + 1));
            return array;
        }
        case VarType::Object: break;
        }
        fail(errnum::TypeMismatch, kSource, "Type mismatch: objects cannot be handed to a script");
    }

    qlm::Variant fromScript(const QJSValue& value, int depth)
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
            if (depth >= kMaxDepth) tooDeep();
            const quint32 length = value.property(QStringLiteral("length")).toUInt();
            qlm::VariantArray items;
            items.reserve(length);
            for (quint32 i = 0; i < length; ++i) items.push_back(fromScript(value.property(i), depth + 1));
            return qlm::Variant(std::move(items));
        }
        return qlm::Variant(std::make_shared<ScriptObject>(toUtf8(value.toString())));
    }

    [[noreturn]] void tooDeep()
    {
        fail(errnum::TypeMismatch, kSource,
             "Type mismatch: arrays nested deeper than " + std::to_string(kMaxDepth) + " levels cannot cross");
    }

    std::unique_ptr<QJSEngine> engine_;
    QJSValue callHelper_;
    int blockNumber_ = 0;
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

}  // namespace ScriptControl

QLM_COMPONENT_LIBRARY(ScriptControl)
{
    registry.add<ScriptControl::ScriptControlImpl>("ScriptControl.ScriptControl");
}
