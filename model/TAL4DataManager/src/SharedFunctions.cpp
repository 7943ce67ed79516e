/*
 * Raises the library's errors with readable texts and prepares delimited text: it unifies line
 * ends, collapses repeated separators, drops empty lines, judges labels and looks for separators
 * that do not belong. The cleaning functions change the caller's string in place, while the
 * searches only read it, eight bytes at a time where the text is long enough. Errors without a
 * text of their own go through raiseBare, which takes the text from a table. Whether a comma
 * counts as a separator depends on the user's decimal sign. Two pieces of state outlive a call:
 * the prompt, shared by the process, and the last invalid position, kept per thread.
 */
#include "SharedFunctions.h"

#include "UserNumbers.h"
#include "TAL4Utilities/FileShared.h"
#include "TAL4Utilities/Prompt.h"
#include "qlm/Error.h"
#include "qlm/KeyedCollection.h"

#include <QString>

#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <cstdio>
#include <unordered_set>

namespace TAL4DataManager {

namespace {

// What a refusal says when its raiser has nothing more particular to say:
// the errors document's texts, so that a message that shows the error's
// description says why as well as one that looks the number up.
const char* plainDescription(std::int32_t number)
{
    // A number without a case, such as NotImplemented (-10000), gets the general text of the
    // default, so a new error number works without an entry but says little.
    switch (number) {
    case err::Columns: return "The number of columns of the data set is not available.";
    case err::ItemAccess: return "Invalid data set position, path or set type.";
    case err::Rows: return "The data set holds no data.";
    case err::TerminalCount: return "The number of variables of the data set is not available.";
    case err::UnknownProperty: return "Unknown data set property.";
    case err::Labels: return "The data file or its labels could not be read.";
    case err::FormatData: return "The data could not be arranged as requested.";
    case err::IteratorNotReset: return "The data set must be reset before its records are read.";
    case err::InvalidData: return "Invalid data.";
    case err::Separator: return "The data does not use the chosen separator.";
    case err::LabelCount: return "The first record has another number of values than there are labels.";
    case err::StoredLabels: return "The labels of the data set could not be read or written.";
    case err::SameCloneType: return "The clone must be assigned a different type/name.";
    case err::Stream: return "The data set is not ready.";
    case err::TooManyRows: return "The number of rows must be less than or equal to 20000000.";
    case err::CopyFailed: return "The data could not be copied into the run file.";
    case err::RowColumns: return "A record has an invalid number of columns.";
    case err::EmptyText: return "The data holds no records.";
    case err::ForeignSeparator: return "The data holds more than one kind of separator.";
    default: return "The data set cannot be used.";
    }
}

}  // namespace

void raiseBare(std::int32_t number) { qlm::raise(number, kLibrarySource, plainDescription(number)); }

bool isUtf16File(const std::string& path)
{
    char head[2] = {};
    std::FILE* file = std::fopen(path.c_str(), "rb");
    // A file that cannot be opened counts as not UTF-16, so refuseUtf16File lets it pass and the
    // failure has to show where the file is read.
    if (!file) return false;
    const std::size_t got = std::fread(head, 1, sizeof head, file);
    std::fclose(file);
    // Both byte orders are recognised: FF FE is little-endian, FE FF big-endian. A file of fewer
    // than two bytes fails the test on got.
    return got == 2 && ((head[0] == '\xFF' && head[1] == '\xFE') || (head[0] == '\xFE' && head[1] == '\xFF'));
}

void refuseUtf16File(const std::string& path)
{
    if (isUtf16File(path)) qlm::raise(err::InvalidData, kLibrarySource, kUtf16Text);
}

void raiseNoSeparator() { qlm::raise(err::Separator, kLibrarySource, "The chosen separator does not occur in the data."); }

void raiseNoRecords(bool hasLabels)
{
    qlm::raise(err::EmptyText, kLibrarySource,
               hasLabels ? "The data holds labels but no records." : "The data is empty.");
}

void raiseLabelCount(std::size_t labels, std::size_t values, char separator)
{
    // With 1 label and 3 values the text reads "The first line holds 1 label and the first record
    // 3 values."
    std::string text = "The first line holds " + std::to_string(labels) + (labels == 1 ? " label" : " labels") +
                       " and the first record " + std::to_string(values) + (values == 1 ? " value." : " values.");
    if (separator == ' ')
        text += " With the blank as separator every blank separates two fields: columns padded with blanks "
                "cannot be read.";
    qlm::raise(err::LabelCount, kLibrarySource, text);
}

InvalidPositionRecord& lastInvalidPosition()
{
    // One record per thread, so checks running in parallel do not overwrite each other's position;
    // the reference must be used in the thread that asked for it.
    thread_local InvalidPositionRecord record;
    return record;
}

bool fileExists(const std::string& path)
{
    struct stat info {};
    // stat follows symbolic links, so a link to a regular file counts as a file, while a folder or
    // a dangling link does not.
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

std::string trimBlanks(std::string_view text)
{
    // Only the blank is trimmed; tabs and line feeds stay. For a text of blanks alone begin
    // reaches end, and the result is empty.
    std::size_t begin = 0, end = text.size();
    while (begin < end && text[begin] == ' ') ++begin;
    while (end > begin && text[end - 1] == ' ') --end;
    return std::string(text.substr(begin, end - begin));
}

// Empty fields are kept, also at the end: "a,,b," split at "," gives "a", "", "b" and "", so there
// is one part more than there are separators.
std::vector<std::string> splitText(std::string_view text, std::string_view separator)
{
    // As the platform's Split: an empty text gives no parts.
    std::vector<std::string> parts;
    if (text.empty()) return parts;
    // An empty separator would be found at every position without moving start forward, so the
    // whole text is returned as one part.
    if (separator.empty()) {
        parts.emplace_back(text);
        return parts;
    }
    std::size_t start = 0;
    for (;;) {
        const std::size_t at = text.find(separator, start);
        if (at == std::string_view::npos) {
            parts.emplace_back(text.substr(start));
            return parts;
        }
        parts.emplace_back(text.substr(start, at - start));
        start = at + separator.size();
    }
}

void replaceAll(std::string& text, std::string_view from, std::string_view to)
{
    // An empty pattern matches everywhere and would keep the loop below from ever advancing.
    if (from.empty()) return;
    if (from.size() == 1 && to.size() == 1) {
        const char f = from[0], t = to[0];
        for (char& c : text) c = c == f ? t : c;  // branch-free, so the compiler vectorises it
        return;
    }
    // The search goes on behind each match in the source, so inserted text is not searched again:
    // "aaa" with "aa" replaced by "a" becomes "aa". CollapseRepeats therefore calls this
    // repeatedly.
    std::string out;
    out.reserve(text.size());
    std::size_t start = 0;
    for (;;) {
        const std::size_t at = text.find(from, start);
        if (at == std::string::npos) break;
        out.append(text, start, at - start);
        out += to;
        start = at + from.size();
    }
    out.append(text, start, std::string::npos);
    text.swap(out);
}

std::string firstCharacters(std::string_view text, std::size_t count)
{
    // Shown in messages: no control characters or broken UTF-8.
    return qlm::outsideText(text, count, false);
}

namespace SharedFunctions {

namespace {

std::shared_ptr<CoreInterfaces::IPrompt>& libraryPrompt()
{
    static std::shared_ptr<CoreInterfaces::IPrompt> prompt;
    return prompt;
}

void showCritical(const std::string& text)
{
    auto prompt = libraryPrompt() ? libraryPrompt() : TAL4Utilities::messageDisplay();
    prompt->Show(text, CoreInterfaces::MessageBoxStyle::Critical, {});
}

// Eight bytes at a time: the high bit of each byte of the result is set
// where that byte of `word` equals c (exactly, without false positives).
inline std::uint64_t bytesEqual(std::uint64_t word, char c)
{
    // After the XOR a matching byte is 0. Adding 7F to its low seven bits sets the high bit for
    // any other value, and "| t" covers bytes whose only set bit is the high one. A match gives
    // 7F, inverted 80; a byte of 01 gives FF, inverted 00. The sum is at most FE, so no carry
    // reaches the neighbouring byte.
    constexpr std::uint64_t low7 = 0x7F7F7F7F7F7F7F7FULL;
    const std::uint64_t t = word ^ (0x0101010101010101ULL * static_cast<unsigned char>(c));
    return ~(((t & low7) + low7) | t | low7);
}

// Copies through memcpy because the address need not be aligned. The caller must make sure that
// eight bytes are readable from it.
inline std::uint64_t load8(const char* at)
{
    std::uint64_t word;
    std::memcpy(&word, at, sizeof word);
    return word;
}

// The first index i >= 1 where text[i - 1] and text[i] are both c, or n.
std::size_t firstDoubled(const char* data, std::size_t n, char c)
{
    // Starting at 1 keeps the load from i - 1 inside the text. The two loads are shifted by one
    // byte, so a bit set in both marks a character equal to its predecessor. The word loop only
    // finds the block; the byte loop then finds the exact index, and also handles the last bytes
    // that fill no word.
    std::size_t i = 1;
    for (; i + 8 <= n; i += 8)
        if (bytesEqual(load8(data + i), c) & bytesEqual(load8(data + i - 1), c)) break;
    for (; i < n; ++i)
        if (data[i] == c && data[i - 1] == c) return i;
    return n;
}

bool holdsEither(const std::string& text, char a, char b)
{
    const char* data = text.data();
    const std::size_t n = text.size();
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        const std::uint64_t word = load8(data + i);
        if (bytesEqual(word, a) | bytesEqual(word, b)) return true;
    }
    for (; i < n; ++i)
        if (data[i] == a || data[i] == b) return true;
    return false;
}

// Removes every character for which drop() is true, in place.
template <class Drop>
void removeIf(std::string& text, Drop drop)
{
    // remove_if moves the kept characters forward in their order, and erase cuts off the rest, so
    // one pass is enough however many are dropped.
    text.erase(std::remove_if(text.begin(), text.end(), drop), text.end());
}

}  // namespace

void SetPrompt(const std::shared_ptr<CoreInterfaces::IPrompt>& prompt) { libraryPrompt() = prompt; }

void NormalizeLineEnds(std::string& text)
{
    // Without a CR there is nothing to change, and the text is not rewritten.
    if (text.find('\r') == std::string::npos) return;
    std::size_t out = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r') {
            text[out++] = '\n';
            // Skips the LF of a CR LF pair so that it does not become a second line end:
            // "a\r\nb\rc" becomes "a\nb\nc". The output never grows past the input, which is what
            // allows working in place.
            if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else {
            text[out++] = c;
        }
    }
    text.resize(out);
}

std::string ReadTextFile(const std::string& path)
{
    struct stat st {};
    // The check comes before the read so that a missing file is reported with its path, under the
    // number NotFound and the source "FileShared" rather than this library's own.
    if (path.empty() || ::stat(path.c_str(), &st) != 0)
        qlm::raise(qlm::errc::NotFound, "FileShared", "File not found: " + qlm::outsideText(path));
    std::string text = TAL4Utilities::FileShared().ReadToEnd(path);
    DropByteOrderMark(text);
    NormalizeLineEnds(text);
    return text;
}

void DropByteOrderMark(std::string& text)
{
    // On a text shorter than three bytes compare looks only at what is there and finds it unequal,
    // so no length check is needed.
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.erase(0, 3);
}

std::string SeparatorToText(std::int32_t code)
{
    switch (code) {
    case -1: return "";
    // Code -1 stands for no separator and yields an empty text, which the functions taking a
    // separator treat as a case of its own.
    case 0: return " ";
    case 1: return "\t";
    case 2: return ",";
    case 3: return ";";
    case 4: return "|";
    default: raiseBare(err::Separator);
    }
}

void CollapseRepeats(std::string_view token, std::string& text)
{
    if (token.empty()) return;
    if (token.size() == 1) {
        // Nothing is written until the first doubled token.
        const char c = token[0];
        const std::size_t n = text.size();
        std::size_t i = firstDoubled(text.data(), n, c);
        if (i >= n) return;
        // Everything before i is already right and stays. Each character is compared with the last
        // one written, not the last one read, so a run of any length shrinks to one: in "a,,,b" i
        // and out start at 2, both further commas are skipped and "b" lands at index 2.
        std::size_t out = i;
        for (; i < n; ++i)
            if (!(text[i] == c && text[out - 1] == c)) text[out++] = text[i];
        text.resize(out);
        return;
    }
    // One pass only halves a run, so it repeats until no pair is left: five tokens become three,
    // then two, then one. Each pass shortens the text, so the loop ends.
    const std::string doubled = std::string(token) + std::string(token);
    while (text.find(doubled) != std::string::npos) replaceAll(text, doubled, token);
}

bool HoldsDoubled(std::string_view text, char c) { return firstDoubled(text.data(), text.size(), c) < text.size(); }

void CleanText(std::string& text)
{
    // Tabs and semicolons go first because removing them can bring a blank or a line feed directly
    // behind a line feed, which the steps below then handle.
    if (holdsEither(text, '\t', ';'))
        removeIf(text, [](char c) { return c == '\t' || c == ';'; });
    // The blank after a line feed, then empty lines and leading line feeds.
    // Only line feeds can start a change, so they are found first.
    const char* data = text.data();
    const char* end = data + text.size();
    bool changes = !text.empty() && text.front() == '\n';
    for (const char* at = data; !changes && (at = static_cast<const char*>(std::memchr(at, '\n', static_cast<std::size_t>(end - at)))); ++at)
        changes = at + 1 < end && (at[1] == ' ' || at[1] == '\n');
    // Most of the work is avoided here: a text with no leading line feed, and none followed by a
    // blank or another line feed, is left as it is.
    if (!changes) return;
    std::size_t out = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // Only one blank per line feed goes: "a\n  b" keeps one of its two. Writes never pass the
        // read position, so text[i - 1] is still the original character.
        if (c == ' ' && i > 0 && text[i - 1] == '\n') continue;
        // This looks at the output instead, so a line holding just one blank vanishes too: "a\n
        // \nb" becomes "a\nb". With out at 0 it also drops leading line feeds.
        if (c == '\n' && (out == 0 || text[out - 1] == '\n')) continue;
        text[out++] = c;
    }
    text.resize(out);
}

namespace {

enum class LabelsVerdict { Kept, Numeric, Duplicated };

LabelsVerdict judgeLabels(const std::vector<std::string>& labels)
{
    // The numeric test covers all labels before duplicates are sought, so a list with both faults
    // is judged Numeric and LabelsAreValid shows no message for it.
    const utility::UserNumbers numbers;
    for (const auto& label : labels)
        if (numbers.isNumeric(label)) return LabelsVerdict::Numeric;
    std::unordered_set<std::string> seen;
    // insert reports false when the folded key is already in the set, which ends the search at the
    // first repeated label.
    for (const auto& label : labels)
        if (!seen.insert(qlm::KeyedCollection::foldKey(label)).second) return LabelsVerdict::Duplicated;
    return LabelsVerdict::Kept;
}

}  // namespace

bool LabelsAreValid(const std::vector<std::string>& labels)
{
    try {
        const LabelsVerdict verdict = judgeLabels(labels);
        if (verdict == LabelsVerdict::Duplicated) showCritical("Invalid or duplicated labels in the data set.");
        return verdict == LabelsVerdict::Kept;
    } catch (...) {
        // A failure while judging or while showing the message counts as invalid labels and does
        // not reach the caller.
        return false;
    }
}

bool LabelsAreKept(const std::vector<std::string>& labels)
{
    try {
        return judgeLabels(labels) == LabelsVerdict::Kept;
    } catch (...) {
        return false;
    }
}

std::int32_t CountColumns(std::string_view text, std::string_view separator)
{
    if (separator.empty()) return 1;
    // Leading line feeds are skipped, so the first line with content is measured. Each separator
    // adds a column, even next to another: "\na,b,,c\n1" gives 4 with ",". An empty text gives 1.
    std::size_t i = 0;
    while (i < text.size() && text[i] == '\n') ++i;
    std::int32_t count = 1;
    while (i < text.size() && text[i] != '\n') {
        if (text.compare(i, separator.size(), separator) == 0) {
            ++count;
            i += separator.size();
        } else {
            ++i;
        }
    }
    return count;
}

bool DecimalIsComma() { return utility::UserNumbers().decimalIsComma(); }

int ForeignCharacters(std::int32_t code, char (&wanted)[5])
{
    // Each list leaves out the separator of its own code. Code -1 has none to leave out and names
    // all five, which is why wanted needs five places.
    const char* foreign = nullptr;
    switch (code) {
    case -1: foreign = ",| ;\t"; break;
    case 0: foreign = ",|;\t"; break;
    case 1: foreign = ",|; "; break;
    case 2: foreign = "|; \t"; break;
    case 3: foreign = ",| \t"; break;
    case 4: foreign = ",; \t"; break;
    default: return -1;
    }
    bool table[256] = {};
    for (const char* p = foreign; *p; ++p) table[static_cast<unsigned char>(*p)] = true;
    // Where the user's decimal sign is a comma, commas belong to numbers and are not foreign: code
    // 3 then yields only tab, blank and "|", and the count is 3.
    if (DecimalIsComma()) table[static_cast<unsigned char>(',')] = false;
    int count = 0;
    for (int c = 0; c < 256; ++c)
        if (table[c]) wanted[count++] = static_cast<char>(c);
    return count;
}

std::size_t FindForeignSeparator(std::string_view text, std::int32_t code)
{
    char wanted[5];
    const int count = ForeignCharacters(code, wanted);
    // An invalid code ends like a search without a hit, whereas ContainsSeparator raises 41012 for
    // the same code through SeparatorToText.
    if (count < 0) return std::string_view::npos;
    bool table[256] = {};
    for (int k = 0; k < count; ++k) table[static_cast<unsigned char>(wanted[k])] = true;
    // Eight bytes at a time until a word holds one of them, then byte by byte.
    const char* data = text.data();
    const std::size_t n = text.size();
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        const std::uint64_t word = load8(data + i);
        std::uint64_t hits = 0;
        for (int k = 0; k < count; ++k) hits |= bytesEqual(word, wanted[k]);
        // Earlier words held no hit, so the byte loop can start at this word and still return the
        // first position in the text.
        if (hits) break;
    }
    for (; i < n; ++i)
        if (table[static_cast<unsigned char>(data[i])]) return i;
    return std::string_view::npos;
}

bool HasForeignSeparator(std::string_view text, std::int32_t code)
{
    return FindForeignSeparator(text, code) != std::string_view::npos;
}

bool ContainsSeparator(std::string_view text, std::int32_t code)
{
    const std::string separator = SeparatorToText(code);
    // With code -1 there is no separator to miss, so the answer is true for any text.
    return separator.empty() || text.find(separator) != std::string_view::npos;
}

void StripSeparators(std::string& text)
{
    // Read once, before the pass, instead of for each character. Line feeds are not removed, so
    // records stay apart while their fields run together: "1;2\n3" becomes "12\n3".
    const bool keepComma = DecimalIsComma();
    removeIf(text, [keepComma](char c) {
        return (c == ',' && !keepComma) || c == '|' || c == ';' || c == ' ' || c == '\t';
    });
}

}  // namespace SharedFunctions

}  // namespace TAL4DataManager
