/*
 * Keeps settings by section and key in a per-user QSettings store, and builds on it a debugging
 * switch, bounded lists of recent values and plain setting access. SettingsStore encodes the names
 * and records the order in which keys were first written, since QSettings does not preserve it.
 * RegistryShared's methods work on a default-constructed store, so the AppName arguments select
 * nothing. A list is a section with numbered slots, oldest first, plus "Pointer" for the newest
 * filled slot and "MaxValues" for the capacity; an empty slot is free.
 */
#include "TAL4Utilities/RegistryShared.h"

#include "qlm/Error.h"
#include "qlm/NumberForm.h"

#include <QSettings>
#include <QString>
#include <QStringList>
#include <algorithm>

namespace TAL4Utilities {

namespace {

constexpr const char* OrderGroup = ".KeyOrder";

// Section and key names may hold any character; "/" and "\" would nest
// groups in the store, so they are written percent-encoded.
QString encodeName(const std::string& name)
{
    QString out;
    for (const QChar c : QString::fromStdString(name)) {
        if (c == QLatin1Char('%')) out += QStringLiteral("%25");
        else if (c == QLatin1Char('/')) out += QStringLiteral("%2F");
        else if (c == QLatin1Char('\\')) out += QStringLiteral("%5C");
        else out += c;
    }
    return out;
}

QString path(const std::string& section, const std::string& key) { return encodeName(section) + "/" + encodeName(key); }

std::int32_t readNumber(const std::string& text, const char* what)
{
    const auto value = qlm::number::parseInteger(text);
    if (!value) qlm::raise(qlm::errc::TypeMismatch, "RegistryShared", std::string("Type mismatch in the list's ") + what);
    return static_cast<std::int32_t>(*value);
}

std::string slotKey(std::int32_t slot) { return std::to_string(slot); }

}  // namespace

SettingsStore::SettingsStore(std::string application) : application_(std::move(application)) {}

bool SettingsStore::has(const std::string& section, const std::string& key) const
{
    QSettings store(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Quillmar"),
                    QString::fromStdString(application_));
    return store.contains(path(section, key));
}

// The fallback serves only a key that is absent; a stored empty text is returned as empty.
std::string SettingsStore::get(const std::string& section, const std::string& key, const std::string& fallback) const
{
    QSettings store(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Quillmar"),
                    QString::fromStdString(application_));
    const QVariant value = store.value(path(section, key));
    return value.isValid() ? value.toString().toStdString() : fallback;
}

void SettingsStore::set(const std::string& section, const std::string& key, const std::string& value)
{
    QSettings store(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Quillmar"),
                    QString::fromStdString(application_));
    const QString name = path(section, key);
    // Only a new key touches the order list, so overwriting a value leaves the key in its place.
    if (!store.contains(name)) {
        const QString orderKey = QString::fromLatin1(OrderGroup) + "/" + encodeName(section);
        QStringList order = store.value(orderKey).toStringList();
        if (!order.contains(encodeName(key))) order << encodeName(key);
        store.setValue(orderKey, order);
    }
    store.setValue(name, QString::fromStdString(value));
}

void SettingsStore::remove(const std::string& section, const std::string& key)
{
    QSettings store(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Quillmar"),
                    QString::fromStdString(application_));
    store.remove(path(section, key));
    const QString orderKey = QString::fromLatin1(OrderGroup) + "/" + encodeName(section);
    QStringList order = store.value(orderKey).toStringList();
    order.removeAll(encodeName(key));
    // Drops the order entry with the section's last recorded key, so no empty list stays behind.
    if (order.isEmpty()) store.remove(orderKey);
    else store.setValue(orderKey, order);
}

std::vector<std::string> SettingsStore::keys(const std::string& section) const
{
    QSettings store(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Quillmar"),
                    QString::fromStdString(application_));
    store.beginGroup(encodeName(section));
    const QStringList present = store.childKeys();
    store.endGroup();
    const QStringList order =
        store.value(QString::fromLatin1(OrderGroup) + "/" + encodeName(section)).toStringList();
    std::vector<std::string> result;
    auto decode = [](const QString& name) {
        QString out = name;
        out.replace(QStringLiteral("%2F"), QStringLiteral("/"));
        out.replace(QStringLiteral("%5C"), QStringLiteral("\\"));
        // The percent sign must be decoded last. The name "%2F" is stored as "%252F"; decoding
        // "%25" first would make it "%2F" and then wrongly "/".
        out.replace(QStringLiteral("%25"), QStringLiteral("%"));
        return out.toStdString();
    };
    // Keys in the order of their first writing, then any written by others.
    for (const QString& key : order) {
        // The order list may name keys that no longer exist in the section, so each is checked
        // before it is returned.
        if (present.contains(key)) result.push_back(decode(key));
    }
    for (const QString& key : present) {
        if (!order.contains(key)) result.push_back(decode(key));
    }
    return result;
}

void SettingsStore::sync()
{
    QSettings store(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Quillmar"),
                    QString::fromStdString(application_));
    store.sync();
}

// Distinguishes three states: a section without keys means disabled, a section that lacks this key
// raises an error, and otherwise only the number 1 means enabled.
bool RegistryShared::IsJITDebugEnabled()
{
    SettingsStore store;
    if (store.keys(ScriptSettingsSection).empty()) return false;
    if (!store.has(ScriptSettingsSection, JITDebugKey))
        qlm::raise(UnsupportedValueType, "RegistryShared.GetRegistryValue", "Unsupported value type");
    return qlm::number::parseInteger(store.get(ScriptSettingsSection, JITDebugKey)) == 1;
}

// Returns false and writes nothing if the section has no keys. If it has others but not this one,
// the key is added.
bool RegistryShared::writeJIT(std::int32_t value)
{
    SettingsStore store;
    if (store.keys(ScriptSettingsSection).empty()) return false;  // the key is never created here
    store.set(ScriptSettingsSection, JITDebugKey, std::to_string(value));
    return true;
}

bool RegistryShared::EnableJITDebugging() { return writeJIT(1); }

bool RegistryShared::DisableJITDebugging() { return writeJIT(0); }

bool RegistryShared::ToggleJITDebugging()
{
    SettingsStore store;
    if (store.keys(ScriptSettingsSection).empty()) return false;
    if (!store.has(ScriptSettingsSection, JITDebugKey))
        qlm::raise(UnsupportedValueType, "RegistryShared.GetRegistryValue", "Unsupported value type");
    // Any stored value other than 1 counts as off and is switched to 1.
    return writeJIT(qlm::number::parseInteger(store.get(ScriptSettingsSection, JITDebugKey)) == 1 ? 0 : 1);
}

// Appends a value as the newest entry and drops the oldest when the list is full. A capacity
// change is applied before the duplicate check, so it is stored even if the value is already
// present.
void RegistryShared::AddToList(const std::string& /*AppName*/, const std::string& Section, const std::string& Value,
                               std::int32_t MaxValues)
{
    // An empty text marks a free slot, so it cannot be stored as an entry.
    if (Value.empty()) return;
    if (MaxValues < 1)
        qlm::raise(qlm::errc::InvalidProcedureCall, "RegistryShared", "A list needs room for at least one value.");
    SettingsStore store;
    const std::int32_t m = MaxValues;
    if (!store.has(Section, "Pointer")) {
        store.set(Section, "Pointer", "1");
        store.set(Section, "MaxValues", std::to_string(m));
        store.set(Section, "1", Value);
        for (std::int32_t slot = 2; slot <= m; ++slot) store.set(Section, slotKey(slot), "");
        return;
    }
    std::int32_t pointer = readNumber(store.get(Section, "Pointer"), "Pointer");
    const std::string storedText = store.get(Section, "MaxValues");
    // A missing or empty capacity counts as 10, here and in GetList.
    const std::int32_t stored = storedText.empty() ? 10 : readNumber(storedText, "MaxValues");
    if (stored != m) {
        // Another capacity: keep the newest entries in their order and store the new capacity.
        std::vector<std::string> entries;
        // Collects only filled slots, which closes gaps. With A, B, C, D stored and a new capacity
        // of 2, C and D move to slots 1 and 2, surplus slots are removed and the pointer becomes
        // 2.
        for (std::int32_t slot = 1; slot <= std::max(stored, pointer); ++slot) {
            std::string entry = store.get(Section, slotKey(slot));
            if (!entry.empty()) entries.push_back(std::move(entry));
        }
        if (entries.size() > static_cast<std::size_t>(m))
            entries.erase(entries.begin(), entries.end() - m);
        for (std::int32_t slot = 1; slot <= m; ++slot)
            store.set(Section, slotKey(slot), slot <= static_cast<std::int32_t>(entries.size()) ? entries[static_cast<std::size_t>(slot - 1)] : "");
        for (std::int32_t slot = m + 1; slot <= stored; ++slot) store.remove(Section, slotKey(slot));
        pointer = static_cast<std::int32_t>(entries.size());
        store.set(Section, "Pointer", std::to_string(pointer));
        store.set(Section, "MaxValues", std::to_string(m));
    }
    // A value already in the list keeps its position; it is not moved up to newest.
    if (IndexOf(SharedSettingsApp, Section, Value) != -1) return;
    std::int32_t p = pointer + 1;
    if (p > m) {
        // Must run upwards, as each slot takes its successor's value before that one is
        // overwritten. With capacity 3, adding D to A, B, C leaves B, C, D and the pointer at 3.
        for (std::int32_t slot = 1; slot < m; ++slot) store.set(Section, slotKey(slot), store.get(Section, slotKey(slot + 1)));
        store.set(Section, slotKey(m), "");
        p = m;
    }
    store.set(Section, slotKey(p), Value);
    store.set(Section, "Pointer", std::to_string(p));
}

// Returns the entries newest first, by walking the slots downwards and skipping free ones. Null
// means the section has no list; a list with only free slots gives an empty collection.
std::shared_ptr<qlm::KeyedCollection> RegistryShared::GetList(const std::string& /*AppName*/, const std::string& Section)
{
    SettingsStore store;
    if (!store.has(Section, "Pointer")) return nullptr;
    const std::string storedText = store.get(Section, "MaxValues");
    const std::int32_t count = storedText.empty() ? 10 : readNumber(storedText, "MaxValues");
    auto list = std::make_shared<qlm::KeyedCollection>();
    for (std::int32_t slot = count; slot >= 1; --slot) {
        const std::string entry = store.get(Section, slotKey(slot));
        if (!entry.empty()) list->add(entry);
    }
    return list;
}

// The result is a position among all keys of the section, not a slot number. "Pointer" and
// "MaxValues" are skipped but still counted, so in a list just created by AddToList the value in
// slot 1 is found at 2. Returns -1 if nothing matches; an empty value never does.
std::int32_t RegistryShared::IndexOf(const std::string& /*AppName*/, const std::string& Section, const std::string& Value)
{
    SettingsStore store;
    const std::vector<std::string> keys = store.keys(Section);
    for (std::size_t i = 0; i < keys.size(); ++i) {
        if (keys[i] == "Pointer" || keys[i] == "MaxValues") continue;
        const std::string entry = store.get(Section, keys[i]);
        if (!entry.empty() && entry == Value) return static_cast<std::int32_t>(i);
    }
    return -1;
}

void RegistryShared::RegSaveSetting(const std::string& pSection, const std::string& pKey, const std::string& pValue)
{
    SettingsStore().set(pSection, pKey, pValue);
}

// The default applies only when the key is absent, so a stored empty text takes precedence; an
// empty default gives an empty string.
std::string RegistryShared::RegGetSetting(const std::string& pSection, const std::string& pKey, const qlm::Variant& pDefault)
{
    SettingsStore store;
    if (store.has(pSection, pKey)) return store.get(pSection, pKey);
    return pDefault.isEmpty() ? std::string() : pDefault.toText();
}

// Rows follow the order of SettingsStore::keys, and a section without keys gives no rows.
std::vector<std::pair<std::string, std::string>> RegistryShared::RegGetAllSettings(const std::string& pSection)
{
    SettingsStore store;
    std::vector<std::pair<std::string, std::string>> rows;
    for (const std::string& key : store.keys(pSection)) rows.emplace_back(key, store.get(pSection, key));
    return rows;
}

}  // namespace TAL4Utilities
