#include "TextData.h"

#include "EventArgs.h"
#include "SharedFunctions.h"
#include "qlm/Error.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>

namespace TAL4DataManager {

namespace {

constexpr std::int32_t kMaxRows = 20000000;
constexpr std::int32_t kMaxColumns = 1000000;  // highest index of the first data row

inline bool isDelimiter(char c, char delimiter) { return c == ' ' || c == delimiter; }

std::string_view trimmed(std::string_view row, char delimiter)
{
    std::size_t begin = 0, end = row.size();
    while (begin < end && isDelimiter(row[begin], delimiter)) ++begin;
    while (end > begin && isDelimiter(row[end - 1], delimiter)) --end;
    return row.substr(begin, end - begin);
}

bool hasText(std::string_view line)
{
    return std::any_of(line.begin(), line.end(), [](char c) { return c != ' ' && c != '\t'; });
}

bool isBlankText(std::string_view text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return c == ' ' || c == '\t' || c == '\n'; });
}

std::string characterName(char c)
{
    switch (c) {
    case ' ': return "a blank";
    case '\t': return "a tab";
    case ',': return "a comma";
    case ';': return "a semicolon";
    case '|': return "a vertical bar";
    default: return std::string("\"") + c + "\"";
    }
}


// Where another separator character stands in a value that holds text (a
// name in quotes, "General Motors"), the message names the value and its
// column rather than the character: 'Line 2, column "firm": "General
// Motors" is not a number.', 'Line 2, column 1 (no label): ...' for an
// empty label, 'Line 2, column 4: ...' without labels.
std::optional<std::string> textValueMessage(std::int64_t line, std::string_view lineText, std::size_t at,
                                            char delimiter, bool hasLabels, std::string_view labelsRow,
                                            const utility::UserNumbers& numbers)
{
    if (delimiter == 0 || at >= lineText.size()) return std::nullopt;
    // The value round the character, at delimiters outside double quotes.
    std::size_t begin = 0, column = 1;
    bool quoted = false;
    for (std::size_t i = 0; i < at; ++i) {
        if (lineText[i] == '"') quoted = !quoted;
        else if (!quoted && lineText[i] == delimiter) {
            begin = i + 1;
            ++column;
        }
    }
    std::size_t end = at;
    for (bool inside = quoted; end < lineText.size(); ++end) {
        if (lineText[end] == '"') inside = !inside;
        else if (!inside && lineText[end] == delimiter) break;
    }
    std::string value(lineText.substr(begin, end - begin));
    while (!value.empty() && value.back() == ' ') value.pop_back();
    while (!value.empty() && value.front() == ' ') value.erase(0, 1);
    const bool text = std::any_of(value.begin(), value.end(), [](char c) {
        return c == '"' || (static_cast<unsigned char>(c) >= 0x80) || std::isalpha(static_cast<unsigned char>(c));
    });
    if (!text || value.size() < 1) return std::nullopt;
    std::string name = "column " + std::to_string(column);
    if (hasLabels) {
        const auto labels = labelsOfRow(std::string(labelsRow), std::string(1, delimiter));
        if (SharedFunctions::LabelsAreKept(labels) && column <= labels.size())
            name = labels[column - 1].empty() ? name + " (no label)" : "column \"" + labels[column - 1] + "\"";
    }
    if (!value.starts_with('"')) value = "\"" + value + "\"";
    return "Line " + numbers.grouped(line) + ", " + name + ": " + value + " is not a number.";
}

std::string foreignSeparatorMessage(std::int64_t line, char c, bool hasLabels, const utility::UserNumbers& numbers)
{
    if (hasLabels && line == 1)
        return "The labels row holds " + characterName(c) + ", which is not the separator: a label cannot contain one.";
    return "Line " + numbers.grouped(line) + " of the file holds " + characterName(c) +
           ", which is neither the separator nor part of a number.";
}

// The same, from the text that holds the character at `at`: a value that
// holds text is named as such.
std::string foreignSeparatorMessage(std::string_view text, std::size_t at, std::int64_t line, std::int32_t separator,
                                    bool hasLabels, std::string_view labelsRow, const utility::UserNumbers& numbers)
{
    if (!(hasLabels && line == 1) && separator >= 1 && separator <= 4) {
        std::size_t begin = at, end = at;
        while (begin > 0 && text[begin - 1] != '\n') --begin;
        while (end < text.size() && text[end] != '\n') ++end;
        const char delimiter = SharedFunctions::SeparatorToText(separator).front();
        if (auto told = textValueMessage(line, text.substr(begin, end - begin), at - begin, delimiter, hasLabels,
                                         labelsRow, numbers))
            return *told;
    }
    return foreignSeparatorMessage(line, text[at], hasLabels, numbers);
}

}  // namespace

bool RecordCursor::next(std::string_view& line)
{
    while (at_ < text_.size()) {
        const void* found = std::memchr(text_.data() + at_, '\n', text_.size() - at_);
        const std::size_t end =
            found ? static_cast<std::size_t>(static_cast<const char*>(found) - text_.data()) : text_.size();
        const std::string_view candidate = text_.substr(at_, end - at_);
        at_ = end + 1;
        for (const char c : candidate)
            if (c != delimiter_ && c != ' ') {
                line = candidate;
                return true;
            }
    }
    return false;
}

MappedText::MappedText(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);  // a pipe is refused, not waited on
    struct stat info {};
    if (fd >= 0 && ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0) {
        void* map = ::mmap(nullptr, static_cast<std::size_t>(info.st_size), PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
        if (map != MAP_FAILED) {
            map_ = map;
            mapSize_ = static_cast<std::size_t>(info.st_size);
        }
    }
    if (fd >= 0) ::close(fd);
    if (map_) {
        std::string_view text(static_cast<const char*>(map_), mapSize_);
        if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
        if (std::memchr(text.data(), '\r', text.size()) == nullptr) {
            text_ = text;
            return;
        }
        ::munmap(map_, mapSize_);
        map_ = nullptr;
    }
    // Line ends to make alike, an empty file, or one that cannot be mapped.
    owned_ = SharedFunctions::ReadTextFile(path);
    text_ = owned_;
}

MappedText::~MappedText()
{
    if (map_) ::munmap(map_, mapSize_);
}

LineBlocks::LineBlocks(const std::string& path) : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK))
{
    struct stat info {};
    if (fd_ >= 0 && (::fstat(fd_, &info) != 0 || !S_ISREG(info.st_mode))) {
        ::close(fd_);
        fd_ = -1;
    }
    // A megabyte at most, a small file's size (and one byte to see its end).
    const auto size = static_cast<std::size_t>(std::max<off_t>(info.st_size, 0)) + 1;
    buffer_.resize(std::clamp<std::size_t>(size, 4096, std::size_t(1) << 20));
}

LineBlocks::~LineBlocks()
{
    if (fd_ >= 0) ::close(fd_);
}

bool LineBlocks::next(std::string_view& block)
{
    if (fd_ < 0 || failed_) return false;
    std::memmove(buffer_.data(), buffer_.data() + begin_, end_ - begin_);
    end_ -= begin_;
    begin_ = 0;
    for (;;) {
        while (!ended_ && end_ < buffer_.size()) {
            const ssize_t got = ::read(fd_, buffer_.data() + end_, buffer_.size() - end_);
            if (got < 0 && errno == EINTR) continue;
            if (got < 0) {
                failed_ = true;
                return false;
            }
            if (got == 0) ended_ = true;
            end_ += static_cast<std::size_t>(got);
        }
        if (first_ && end_ >= 3 && std::memcmp(buffer_.data(), "\xEF\xBB\xBF", 3) == 0) begin_ = 3;
        if (first_ && (end_ >= 3 || ended_)) first_ = false;
        const char* data = buffer_.data() + begin_;
        const std::size_t size = end_ - begin_;
        const void* last = size ? ::memrchr(data, '\n', size) : nullptr;
        if (last) {
            const auto cut = static_cast<std::size_t>(static_cast<const char*>(last) - data) + 1;
            block = std::string_view(data, cut);
            begin_ += cut;
            return true;
        }
        if (ended_) {
            if (size == 0) return false;
            block = std::string_view(data, size);
            begin_ = end_;
            return true;
        }
        buffer_.resize(buffer_.size() * 2);  // a line longer than the buffer
    }
}

std::optional<BlockSurvey> surveyInBlocks(const std::string& path, char delimiter, std::int32_t separatorCode,
                                          bool hasLabelsRow)
{
    LineBlocks file(path);
    BlockSurvey survey;
    std::string_view block;
    bool first = true;
    while (file.next(block)) {
        if (std::memchr(block.data(), '\r', block.size())) return std::nullopt;
        const TextSurvey part = surveyText(block, delimiter, separatorCode);
        if (survey.blank)
            survey.blank = std::all_of(block.begin(), block.end(), [](char c) { return c == ' ' || c == '\t' || c == '\n'; });
        if (!survey.holdsSeparator) survey.holdsSeparator = std::memchr(block.data(), delimiter, block.size()) != nullptr;
        if (part.firstForeign != std::string_view::npos) survey.holdsForeign = true;
        if (part.feedThenDelimiter || block.front() == delimiter) survey.lineStartsWithDelimiter = true;
        // Blocks end after a line feed: one that starts with another is a
        // doubled line feed.
        if (part.doubledFeeds || part.doubledDelimiters || (!first && block.front() == '\n') ||
            (first && (block.front() == '\n' || block.substr(0, 3) == "\xEF\xBB\xBF")))
            return std::nullopt;
        std::string_view body = block;
        if (first) {
            const std::size_t end = block.find('\n');
            survey.firstLine.assign(block.substr(0, end == std::string_view::npos ? block.size() : end + 1));
            if (hasLabelsRow) body.remove_prefix(end == std::string_view::npos ? body.size() : end + 1);
            std::string_view record;
            const bool found = RecordCursor(body, delimiter).next(record);
            survey.firstRecord.assign(record);
            survey.columns = SharedFunctions::CountColumns(body, std::string(1, delimiter));
            // The first record and the line the columns are counted on must
            // lie in this block (a file of a few lines always does).
            if ((!found || body.empty()) && !file.last()) return std::nullopt;
        }
        survey.records += part.records(body, delimiter, first && hasLabelsRow);
        first = false;
    }
    if (!file.readable() || first) return std::nullopt;
    return survey;
}

bool BlockRecords::next(std::string_view& row)
{
    for (;;) {
        if (cursor_.next(row)) return true;
        std::string_view block;
        if (!file_.next(block)) return false;
        if (skipFirstLine_) {
            const std::size_t end = block.find('\n');
            block.remove_prefix(end == std::string_view::npos ? block.size() : end + 1);
            skipFirstLine_ = false;
        }
        cursor_ = RecordCursor(block, delimiter_);
    }
}

namespace {

inline bool isDigitChar(char c) { return c >= '0' && c <= '9'; }
inline bool endsLine(char c) { return c == '\n' || c == '\r'; }

// A whole number written with `mark` between groups of three digits, as a
// locale that groups with it writes 1.234 or 12,345,678.
bool groupedWith(std::string_view field, char mark)
{
    std::size_t i = 0;
    if (i < field.size() && (field[i] == '-' || field[i] == '+')) ++i;
    const std::size_t lead = i;
    while (i < field.size() && isDigitChar(field[i])) ++i;
    if (i == lead || i - lead > 3 || field[lead] == '0') return false;
    bool grouped = false;
    while (i < field.size()) {
        if (field[i] != mark || field.size() - i < 4) return false;
        for (std::size_t k = 1; k <= 3; ++k)
            if (!isDigitChar(field[i + k])) return false;
        i += 4;
        grouped = true;
    }
    return grouped;
}

}  // namespace

void DecimalEvidence::scan(std::string_view lines, char mark, bool& seen, bool& decimal) const
{
    const char delimiter = separator_ == -1 ? ' ' : SharedFunctions::SeparatorToText(separator_).front();
    const char other = mark == ',' ? '.' : ',';
    const auto endsField = [&](char c) {
        return endsLine(c) || c == delimiter || c == ' ' || c == '\t' || c == ';' || c == '|' || c == other;
    };
    const char* const data = lines.data();
    const std::size_t size = lines.size();
    std::size_t i = 0;
    while (!decimal && i < size) {
        const void* found = std::memchr(data + i, mark, size - i);
        if (!found) break;
        std::size_t begin = static_cast<std::size_t>(static_cast<const char*>(found) - data), end = begin + 1;
        while (begin > 0 && !endsField(data[begin - 1])) --begin;
        while (end < size && !endsField(data[end])) ++end;
        i = end;
        const std::string_view field = lines.substr(begin, end - begin);
        // A mark that stands next to no digit is no part of a number.
        if (std::none_of(field.begin(), field.end(), isDigitChar)) continue;
        if (mark == ',' && separator_ == -1) {
            // With no separator, a line of several commas is a line of
            // separators, which the parse drops.
            std::size_t lineBegin = begin, lineEnd = end;
            while (lineBegin > 0 && !endsLine(data[lineBegin - 1])) --lineBegin;
            while (lineEnd < size && !endsLine(data[lineEnd])) ++lineEnd;
            i = lineEnd;
            if (std::count(data + lineBegin, data + lineEnd, ',') > 1) continue;
        }
        seen = true;
        if (!groupedWith(field, mark)) decimal = true;
    }
}

void DecimalEvidence::add(std::string_view lines)
{
    if (separator_ == 2 || settled()) return;
    if (skipFirstLine_) {
        skipFirstLine_ = false;
        std::size_t end = 0;
        while (end < lines.size() && !endsLine(lines[end])) ++end;
        // A lone CR ends the labels row too; the line feed of a CR LF that
        // stays is no evidence.
        lines.remove_prefix(end == lines.size() ? end : end + 1);
    }
    scan(lines, ',', comma_, commaDecimal_);
    scan(lines, '.', point_, pointDecimal_);
}

char DecimalEvidence::mark() const
{
    if (separator_ == 2) return '.';
    if (commaDecimal_ && !point_) return ',';
    if (pointDecimal_ && !comma_) return '.';
    return 0;
}

char decimalMarkOf(std::string_view text, std::int32_t separator, bool hasLabels)
{
    if (separator < -1 || separator > 4) return 0;
    DecimalEvidence evidence(separator, hasLabels);
    evidence.add(text);
    return evidence.mark();
}

char decimalMarkOfFile(const std::string& path, std::int32_t separator, bool hasLabels)
{
    if (separator < -1 || separator > 4) return 0;
    DecimalEvidence evidence(separator, hasLabels);
    if (separator == 2) return evidence.mark();
    LineBlocks file(path);
    std::string_view block;
    while (!evidence.settled() && file.next(block)) evidence.add(block);
    return evidence.mark();
}

std::string decimalSeparatorText() { return utility::UserNumbers().decimalSeparator(); }

void adviseLargePages(void* data, std::size_t bytes)
{
    constexpr std::uintptr_t kLarge = std::uintptr_t(2) << 20;
    if (bytes < 4 * kLarge) return;
    const auto begin = (reinterpret_cast<std::uintptr_t>(data) + kLarge - 1) & ~(kLarge - 1);
    const auto end = (reinterpret_cast<std::uintptr_t>(data) + bytes) & ~(kLarge - 1);
    if (end > begin) ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

namespace {

// A first line and nothing but blanks after it.
bool firstLineAlone(std::string_view text)
{
    const std::size_t end = text.find_first_of("\r\n");
    return end == std::string_view::npos ||
           std::all_of(text.begin() + static_cast<std::ptrdiff_t>(end), text.end(),
                       [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; });
}

}  // namespace

void checkParseText(std::string_view text, std::int32_t separator, bool hasLabels, const TextSurvey* survey)
{
    if (isBlankText(text)) raiseNoRecords(false);
    // Before the separator: labels alone hold no record, whichever it is.
    if (hasLabels && firstLineAlone(text)) raiseNoRecords(true);
    if (!SharedFunctions::ContainsSeparator(text, separator)) raiseNoSeparator();
    const std::size_t foreign = survey ? survey->firstForeign : SharedFunctions::FindForeignSeparator(text, separator);
    if (foreign != std::string_view::npos) raiseForeignSeparator(text, separator, hasLabels, foreign);
}

void raiseForeignSeparator(std::string_view text, std::int32_t separator, bool hasLabels, std::size_t at)
{
    if (at == std::string_view::npos) at = SharedFunctions::FindForeignSeparator(text, separator);
    if (at >= text.size()) raiseBare(err::ForeignSeparator);
    const auto line = 1 + std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(at), '\n');
    const std::string_view labelsRow = hasLabels ? text.substr(0, text.find('\n')) : std::string_view();
    qlm::raise(err::ForeignSeparator, "Parse",
               foreignSeparatorMessage(text, at, line, separator, hasLabels, labelsRow, utility::UserNumbers()));
}

TextSurvey surveyText(std::string_view text, char delimiter, std::int32_t separatorCode)
{
    TextSurvey survey;
    char wanted[5];
    const int foreign = std::max(0, SharedFunctions::ForeignCharacters(separatorCode, wanted));
    bool seeking = foreign > 0;  // no foreign character found yet
    const char* data = text.data();
    const std::size_t size = text.size();
    // Bit masks of 16 bytes; "after" is the same mask one byte later, so
    // that a pair of neighbours is one AND.
    unsigned lastFeed = 0, lastDelimiter = 0;
    unsigned doubledFeeds = 0, doubledDelimiters = 0, feedThenDelimiter = 0, feedThenNoValue = 0;
    std::size_t i = 0;
#if defined(__SSE2__)
    const __m128i feed = _mm_set1_epi8('\n');
    const __m128i own = _mm_set1_epi8(delimiter);
    const __m128i blank = _mm_set1_epi8(' ');
    __m128i others[5];
    for (int k = 0; k < foreign; ++k) others[k] = _mm_set1_epi8(wanted[k]);
    const __m128i zero = _mm_setzero_si128();
    __m128i feedCounts = zero;  // line feeds per byte lane, at most 255 blocks long
    int blocks = 0;
    auto addFeedCounts = [&] {
        const __m128i sums = _mm_sad_epu8(feedCounts, zero);
        survey.lineFeeds += _mm_cvtsi128_si64(sums) + _mm_cvtsi128_si64(_mm_unpackhi_epi64(sums, sums));
        feedCounts = zero;
        blocks = 0;
    };
    for (; i + 16 <= size; i += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
        const __m128i isFeed = _mm_cmpeq_epi8(bytes, feed);
        const auto feeds = static_cast<unsigned>(_mm_movemask_epi8(isFeed));
        const auto delimiters = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, own)));
        const auto blanks = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, blank)));
        const unsigned afterFeed = ((feeds << 1) | lastFeed) & 0xFFFFu;
        const unsigned afterDelimiter = ((delimiters << 1) | lastDelimiter) & 0xFFFFu;
        doubledFeeds |= feeds & afterFeed;
        doubledDelimiters |= delimiters & afterDelimiter;
        feedThenDelimiter |= delimiters & afterFeed;
        feedThenNoValue |= (feeds | delimiters | blanks) & afterFeed;
        lastFeed = feeds >> 15;
        lastDelimiter = delimiters >> 15;
        feedCounts = _mm_sub_epi8(feedCounts, isFeed);
        if (++blocks == 255) addFeedCounts();
        if (seeking) {
            __m128i hit = _mm_cmpeq_epi8(bytes, others[0]);
            for (int k = 1; k < foreign; ++k) hit = _mm_or_si128(hit, _mm_cmpeq_epi8(bytes, others[k]));
            if (const auto hits = static_cast<unsigned>(_mm_movemask_epi8(hit))) {
                survey.firstForeign = i + static_cast<std::size_t>(__builtin_ctz(hits));
                seeking = false;
            }
        }
    }
    addFeedCounts();
#endif
    for (; i < size; ++i) {
        const char c = data[i];
        const unsigned isFeed = c == '\n', isDelimiter = c == delimiter, isBlank = c == ' ';
        doubledFeeds |= isFeed & lastFeed;
        doubledDelimiters |= isDelimiter & lastDelimiter;
        feedThenDelimiter |= isDelimiter & lastFeed;
        feedThenNoValue |= (isFeed | isDelimiter | isBlank) & lastFeed;
        lastFeed = isFeed;
        lastDelimiter = isDelimiter;
        survey.lineFeeds += isFeed;
        for (int k = 0; seeking && k < foreign; ++k)
            if (c == wanted[k]) {
                survey.firstForeign = i;
                seeking = false;
            }
    }
    survey.doubledFeeds = doubledFeeds != 0;
    survey.doubledDelimiters = doubledDelimiters != 0;
    survey.feedThenDelimiter = feedThenDelimiter != 0;
    survey.feedsThenValues = feedThenNoValue == 0;
    return survey;
}

std::int64_t TextSurvey::records(std::string_view body, char delimiter, bool afterFirstLine) const
{
    // Every line of body a record: its line feeds, and one more for a last
    // line without one.
    const bool startsWithValue = body.empty() || !(isDelimiter(body.front(), delimiter) || body.front() == '\n');
    if (!feedsThenValues || !startsWithValue) return countRecords(body, delimiter);
    const std::int64_t feeds = lineFeeds - (afterFirstLine && lineFeeds > 0 ? 1 : 0);
    return feeds + (!body.empty() && body.back() != '\n' ? 1 : 0);
}

namespace {

// The quotes a spreadsheet or R's write.csv puts round a name ("year",
// 'popul') belong to the file, not to the name: the name is what they
// enclose, with a doubled quote inside read as one. A pair of double quotes
// round nothing is the empty name (R's label of its row names); a lone
// quote, or a pair of single quotes round nothing, stays as it stands.
void unquoteLabel(std::string& label)
{
    if (label == "\"\"") label.clear();
    if (label.size() < 3) return;
    const char quote = label.front();
    if ((quote != '"' && quote != '\'') || label.back() != quote) return;
    std::string inner;
    inner.reserve(label.size() - 2);
    for (std::size_t i = 1; i + 1 < label.size(); ++i) {
        inner += label[i];
        if (label[i] == quote && i + 2 < label.size() && label[i + 1] == quote) ++i;
    }
    label = std::move(inner);
}

}  // namespace

std::vector<std::string> splitFirstRow(std::string_view row, const std::string& separator)
{
    if (separator != " ") return splitText(row, separator);
    std::vector<std::string> fields;
    std::size_t i = 0;
    while (i < row.size()) {
        while (i < row.size() && row[i] == ' ') ++i;
        if (i == row.size()) break;
        const std::size_t start = i;
        while (i < row.size() && row[i] != ' ') ++i;
        fields.emplace_back(row.substr(start, i - start));
    }
    if (fields.empty()) fields.emplace_back();
    return fields;
}

std::int32_t valuesAtSeparators(std::string_view row, const std::string& separator)
{
    const std::string values = trimBlanks(row);
    if (values.empty()) return 0;
    if (separator.empty()) return 1;
    if (separator == " ") return static_cast<std::int32_t>(splitFirstRow(values, separator).size());
    std::int32_t count = 1;
    for (std::size_t at = values.find(separator); at != std::string::npos;
         at = values.find(separator, at + separator.size()))
        ++count;
    return count;
}

std::vector<std::string> labelsOfRow(std::string row, const std::string& separator)
{
    if (separator == " ") row = trimBlanks(row);
    if (!separator.empty() && separator != " ") replaceAll(row, separator, " ");
    SharedFunctions::CollapseRepeats(" ", row);
    auto labels = splitText(row, " ");
    for (auto& label : labels) {
        std::replace(label.begin(), label.end(), '\x05', ' ');
        unquoteLabel(label);
    }
    return labels;
}

std::int64_t countRecords(std::string_view text, char delimiter)
{
    const char* data = text.data();
    const std::size_t size = text.size();
    // Every line is a record when each starts with something other than a
    // blank, the delimiter or a line feed: then the records are the line
    // feeds, and one more for a last line without one.
    bool plain = size == 0 || !(isDelimiter(data[0], delimiter) || data[0] == '\n');
    std::int64_t lineFeeds = 0;
    std::size_t i = 0;
#if defined(__SSE2__)
    const __m128i feed = _mm_set1_epi8('\n');
    const __m128i blank = _mm_set1_epi8(' ');
    const __m128i own = _mm_set1_epi8(delimiter);
    unsigned carry = 0;  // a line feed ended the block before
    for (; plain && i + 16 <= size; i += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
        const auto feeds = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, feed)));
        const auto noValue = static_cast<unsigned>(_mm_movemask_epi8(
            _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, blank), _mm_cmpeq_epi8(bytes, own)),
                         _mm_cmpeq_epi8(bytes, feed))));
        plain = (((feeds << 1) | carry) & noValue) == 0;
        carry = feeds >> 15;
        lineFeeds += __builtin_popcount(feeds);
    }
    if (plain && carry && i < size && (isDelimiter(data[i], delimiter) || data[i] == '\n')) plain = false;
#endif
    for (; plain && i < size; ++i) {
        if (data[i] != '\n') continue;
        ++lineFeeds;
        if (i + 1 < size && (isDelimiter(data[i + 1], delimiter) || data[i + 1] == '\n')) plain = false;
    }
    if (plain) return lineFeeds + (size > 0 && data[size - 1] != '\n' ? 1 : 0);
    std::int64_t records = 0;
    RecordCursor cursor{text, delimiter};
    for (std::string_view line; cursor.next(line);) ++records;
    return records;
}

std::int32_t countValues(std::string_view row, char delimiter)
{
    const std::string_view values = trimmed(row, delimiter);
    std::int32_t count = 1;
    for (const char c : values)
        if (isDelimiter(c, delimiter)) ++count;
    return count;
}

namespace {

// The number of values of a record trimmed of delimiters; with merge, a run
// of delimiters separates two values as one does.
std::int32_t countFields(std::string_view values, char delimiter, bool merge)
{
    std::int32_t count = 1;
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (!isDelimiter(values[i], delimiter)) continue;
        ++count;
        if (merge)
            while (i + 1 < values.size() && isDelimiter(values[i + 1], delimiter)) ++i;
    }
    return count;
}

RecordFault readFields(std::string_view row, char delimiter, bool merge, std::int32_t columns,
                       const utility::UserNumbers& numbers, double* out, std::int32_t& field, std::string_view& value)
{
    // One pass splits and reads; the count of values is only worked out
    // when a value fails, so that a wrong count wins as it always has.
    const std::string_view values = trimmed(row, delimiter);
    const char* const data = values.data();
    const std::size_t size = values.size();
    std::size_t start = 0;
    for (std::int32_t j = 0; j < columns; ++j) {
        if (start > size) return RecordFault::Columns;  // fewer values
        // The common form is read as the token is found; anything else is
        // found first and then read whole.
        std::size_t end = start;
        const char* plain = numbers.readPlain(data + start, data + size, delimiter, out[j]);
        if (plain && (plain == data + size || isDelimiter(*plain, delimiter))) {
            end = static_cast<std::size_t>(plain - data);
            if (j + 1 == columns && end != size) return RecordFault::Columns;  // more values
            start = end + 1;
            if (merge)
                while (start < size && isDelimiter(data[start], delimiter)) ++start;
            continue;
        }
        while (end < size && !isDelimiter(data[end], delimiter)) ++end;
        if (j + 1 == columns && end != size) return RecordFault::Columns;  // more values
        const std::string_view token(data + start, end - start);
        if (!numbers.read(token, out[j])) {
            if (countFields(values, delimiter, merge) != columns) return RecordFault::Columns;
            field = j;
            value = token;
            return RecordFault::Value;
        }
        start = end + 1;
        if (merge)
            while (start < size && isDelimiter(data[start], delimiter)) ++start;
    }
    return RecordFault::None;
}

// With a separator other than the blank: the 0-based number of the first
// empty field of a record whose fields, taken at every separator (none
// merged), are exactly `columns` - an empty field that the merging of
// doubled separators would otherwise make a wrong number of values. -1
// when the record holds none such.
std::int32_t emptyFieldAt(std::string_view row, char delimiter, std::int32_t columns)
{
    if (delimiter == ' ') return -1;
    std::size_t begin = 0, end = row.size();
    while (begin < end && row[begin] == ' ') ++begin;
    while (end > begin && row[end - 1] == ' ') --end;
    std::int32_t count = 1, first = -1;
    bool holdsValue = false;
    for (std::size_t i = begin; i < end; ++i) {
        if (row[i] == delimiter) {
            if (!holdsValue && first < 0) first = count - 1;
            ++count;
            holdsValue = false;
        } else if (row[i] != ' ') {
            holdsValue = true;
        }
    }
    if (!holdsValue && first < 0) first = count - 1;
    return count == columns ? first : -1;
}

// The check's reading of a record: doubled separators merged, as the parses
// merge them, except that a record whose fields are right in number when
// none is merged is reported at its first empty field.
RecordFault checkFields(std::string_view row, char delimiter, std::int32_t columns, const utility::UserNumbers& numbers,
                        double* out, std::int32_t& field, std::string_view& value)
{
    const RecordFault fault = readFields(row, delimiter, true, columns, numbers, out, field, value);
    if (fault != RecordFault::Columns) return fault;
    const std::int32_t empty = emptyFieldAt(row, delimiter, columns);
    if (empty < 0) return fault;
    field = empty;
    value = std::string_view();
    return RecordFault::Value;
}

}  // namespace

RecordFault readRecord(std::string_view row, char delimiter, std::int32_t columns,
                       const utility::UserNumbers& numbers, double* out, std::int32_t& field, std::string_view& value)
{
    return readFields(row, delimiter, false, columns, numbers, out, field, value);
}

void parseRow(std::string_view row, char delimiter, std::int32_t columns, std::int32_t rowNumber,
              const utility::UserNumbers& numbers, double* out)
{
    std::int32_t field = 0;
    std::string_view value;
    switch (readRecord(row, delimiter, columns, numbers, out, field, value)) {
    case RecordFault::None: return;
    case RecordFault::Columns:
        qlm::raise(err::RowColumns, "Parse",
                   "Row number " + std::to_string(rowNumber) + " has an invalid number of columns.");
    case RecordFault::Value: {
        const std::string where = "Sample " + std::to_string(field + 1) + " in row " + std::to_string(rowNumber);
        if (value.empty()) qlm::raise(err::InvalidData, "Parse", where + " is empty.");
        qlm::raise(err::InvalidData, "Parse", where + " is invalid: " + firstCharacters(value, 15));
    }
    }
}

namespace {

// The tests of the first rows, with a separator: the message of the first
// that fails, else none; n is the highest index of the first data row.
std::optional<std::string> firstRowsFault(const std::string& labelsRow, const std::string& dataRow, bool hasLabels,
                                          const std::string& separatorText, const utility::UserNumbers& numbers,
                                          std::int64_t& n, const std::function<void(const std::string&)>& report)
{
    if (hasLabels && !hasText(dataRow)) return "The labels are not followed by a record.";
    const auto fields = splitFirstRow(dataRow, separatorText);
    n = static_cast<std::int64_t>(fields.size()) - 1;
    if (n > kMaxColumns) return "Invalid dataset. Too many columns.";
    if (hasLabels) {
        report("Checking the labels...");
        // Labels that the parses do not keep (a number among them, two
        // alike) give way to the default labels, whatever their number: a
        // first line that gives the file's shape (569,30,malignant,benign)
        // loads so, and passes here.
        if (static_cast<std::int64_t>(splitFirstRow(labelsRow, separatorText).size()) - 1 != n &&
            SharedFunctions::LabelsAreKept(labelsOfRow(labelsRow, separatorText)))
            return "The number of labels is different from the number of data columns.";
        if (labelsRow.find(separatorText) == std::string::npos) return "Invalid separator in the labels row.";
    }
    const std::string firstValue = n == 0 ? dataRow : (fields.empty() ? std::string() : fields[0]);
    if (!numbers.isNumeric(firstValue))
        return "Either the separator is invalid or there are non-numeric values in the first data row.";
    return std::nullopt;
}

bool holdsEmptyLabel(const std::string& labelsRow, const std::string& separatorText)
{
    // The parses merge doubled separators in the labels row, so an empty
    // label between two would shift every label after it.
    return labelsOfRow(labelsRow, separatorText).size() != splitFirstRow(labelsRow, separatorText).size();
}

[[noreturn]] void raiseTooManyRows()
{
    qlm::raise(err::TooManyRows, "IsValidDataSet",
               "The number of rows must be less than or equal to " + std::to_string(kMaxRows) + ".");
}

// Raises the defect of record rowIndex (0-based) and keeps its position.
[[noreturn]] void raiseRecordFault(std::int32_t rowIndex, RecordFault fault, std::int32_t field, std::string_view value,
                                   const utility::UserNumbers& numbers)
{
    auto& position = lastInvalidPosition();
    position.row = rowIndex + 1;
    if (fault == RecordFault::Columns)
        qlm::raise(err::InvalidData, "IsValidDataSet",
                   "Invalid <DATASET>. The row " + numbers.grouped(rowIndex + 1) + " has an invalid number of columns.");
    position.column = field + 1;
    const std::string where =
        "Invalid <DATASET>. Value in row " + numbers.grouped(rowIndex + 1) + ", column " + std::to_string(field + 1) + ".";
    if (value.empty()) qlm::raise(err::InvalidData, "IsValidDataSet", where + " is empty.");
    qlm::raise(err::InvalidData, "IsValidDataSet", where + " is invalid: " + firstCharacters(value, 15));
}

// The check without a listener, with a separator: the file is read once,
// in blocks, and every test of the whole text and every record is made in
// that one pass; the verdicts are then given in the order the check gives
// them. No answer (nullopt) where the file takes the check's other way: it
// holds a carriage return, its first line holds no text, its first data row
// is not in the first block, or it cannot be read. A defect of the records
// is raised as the check raises it; any other refusal comes back as its text.
struct BlockVerdict {
    std::optional<std::string> refusal;
};

std::optional<BlockVerdict> checkInBlocks(const std::string& path, bool hasLabels, std::int32_t separator,
                                          std::int32_t& rowIndex)
{
    LineBlocks file(path);
    std::string_view block;
    if (!file.readable() || !file.next(block) || std::memchr(block.data(), '\r', block.size())) return std::nullopt;
    const std::size_t firstEnd = block.find('\n');
    const std::string_view line0 = block.substr(0, firstEnd);
    if (!hasText(line0)) return std::nullopt;
    std::string_view line1;
    if (hasLabels && firstEnd != std::string_view::npos) {
        const std::string_view rest = block.substr(firstEnd + 1);
        const std::size_t end = rest.find('\n');
        if (end == std::string_view::npos && !rest.empty()) return std::nullopt;  // in the next block
        line1 = rest.substr(0, end);
    }
    const std::string labelsRow(hasLabels ? line0 : std::string_view());
    const std::string dataRow(hasLabels ? line1 : line0);

    BlockVerdict verdict;
    const utility::UserNumbers numbers;
    std::string separatorText;
    try {
        separatorText = SharedFunctions::SeparatorToText(separator);
    } catch (const qlm::Error&) {
        verdict.refusal = "Invalid separator.";
        return verdict;
    }
    std::int64_t n = 0;
    if (auto fault = firstRowsFault(labelsRow, dataRow, hasLabels, separatorText, numbers, n, [](const std::string&) {})) {
        verdict.refusal = std::move(*fault);
        return verdict;
    }

    const char delimiter = separatorText.front();
    const auto columns = static_cast<std::int32_t>(n + 1);
    std::vector<double> scratch(static_cast<std::size_t>(columns));
    bool containsSeparator = false;
    std::int64_t foreignLine = 0;  // 1-based; 0: none
    std::string foreignMessage;
    std::int64_t lineFeeds = 0;
    std::int64_t records = 0;
    struct Fault {
        std::int64_t row;
        RecordFault kind;
        std::int32_t field;
        std::string value;
    };
    std::optional<Fault> firstFault;
    bool firstBlock = true;
    do {
        if (!firstBlock && std::memchr(block.data(), '\r', block.size())) return std::nullopt;
        if (!containsSeparator) containsSeparator = std::memchr(block.data(), delimiter, block.size()) != nullptr;
        const TextSurvey survey = surveyText(block, delimiter, separator);
        if (foreignLine == 0 && survey.firstForeign != std::string_view::npos) {
            const auto at = static_cast<std::ptrdiff_t>(survey.firstForeign);
            foreignLine = 1 + lineFeeds + std::count(block.begin(), block.begin() + at, '\n');
            foreignMessage = foreignSeparatorMessage(block, survey.firstForeign, foreignLine, separator, hasLabels,
                                                     labelsRow, numbers);
        }
        lineFeeds += survey.lineFeeds;
        std::string_view body = block;
        if (firstBlock && hasLabels) body.remove_prefix(firstEnd == std::string_view::npos ? body.size() : firstEnd + 1);
        firstBlock = false;
        // Records are read until the first defect, and counted to the end.
        if (foreignLine == 0 && !firstFault) {
            RecordCursor cursor{body, delimiter};
            for (std::string_view row; cursor.next(row); ++records) {
                std::int32_t field = 0;
                std::string_view value;
                const RecordFault fault = checkFields(row, delimiter, columns, numbers, scratch.data(), field, value);
                if (fault != RecordFault::None) {
                    firstFault = Fault{records, fault, field, std::string(value)};
                    records += countRecords(cursor.rest(), delimiter) + 1;
                    break;
                }
            }
        } else {
            records += survey.records(body, delimiter, body.data() != block.data());
        }
    } while (file.next(block));
    if (!file.readable()) return std::nullopt;

    if (!containsSeparator) {
        verdict.refusal = "The separator does not occur in the file.";
        return verdict;
    }
    if (foreignLine != 0) {
        verdict.refusal = foreignMessage;
        return verdict;
    }
    if (hasLabels && holdsEmptyLabel(labelsRow, separatorText)) {
        verdict.refusal = "The labels row holds an empty label between two separators.";
        return verdict;
    }
    if (records > kMaxRows) raiseTooManyRows();
    if (firstFault) {
        rowIndex = static_cast<std::int32_t>(firstFault->row);
        raiseRecordFault(rowIndex, firstFault->kind, firstFault->field, firstFault->value, numbers);
    }
    rowIndex = static_cast<std::int32_t>(records);
    return verdict;
}

}  // namespace

bool checkDataFile(const std::string& path, bool hasLabels, std::int32_t separator, std::string& outMessage,
                   EventHub& hub)
{
    using TALInterfaces::IDataSetEvents;
    ParseEventArgs e;
    e.setSource(path);
    e.setParseType(0);
    auto after = [&] { hub.raiseQuietly([&](IDataSetEvents& s) { s.AfterDataCheck(e); }); };
    auto report = [&](const std::string& text) {
        e.setMessage(text);
        hub.raise([&](IDataSetEvents& s) { s.LoadFeedback(e); });
    };
    auto fail = [&](const std::string& text) {
        outMessage = text;
        e.setMessage(text);
        after();
        return false;
    };
    auto cancelled = [&] {
        e.setMessage("Data check cancelled.");
        after();
        return false;
    };

    try {
        hub.raise([&](IDataSetEvents& s) { s.BeforeDataCheck(e); });
    } catch (...) {
    }
    if (e.Cancel()) return cancelled();

    std::int32_t rowIndex = 0;
    try {
        if (!fileExists(path)) return fail("File not found.");
        if (isUtf16File(path)) return fail(kUtf16Text);
        // The file's numbers decide its decimal separator, as the parses decide it.
        const utility::DecimalMarkScope decimalMark(decimalMarkOfFile(path, separator, hasLabels));
        // Nobody follows the check: one pass over the file does.
        if (hub.empty() && separator != -1) {
            if (const auto verdict = checkInBlocks(path, hasLabels, separator, rowIndex)) {
                if (verdict->refusal) return fail(*verdict->refusal);
                e.setMessage("Data check completed.");
                e.setRows(rowIndex);
                after();
                return true;
            }
        }

        // The first lines: the file is read once, whole; every line end
        // (LF, CR LF or CR) ends a line.
        std::optional<MappedText> file;
        try {
            file.emplace(path);
        } catch (const qlm::Error&) {
        }
        const bool readable = file.has_value();
        const std::string_view text = readable ? file->text() : std::string_view();
        std::vector<std::string_view> firstLines;
        {
            std::size_t start = 0;
            while (firstLines.size() < 101 && start <= text.size()) {
                std::size_t end = text.find('\n', start);
                if (end == std::string::npos) end = text.size();
                firstLines.push_back(text.substr(start, end - start));
                if (end == text.size()) break;
                start = end + 1;
            }
        }
        std::size_t firstWithText = 0;
        while (firstWithText < 100 && (firstWithText >= firstLines.size() || !hasText(firstLines[firstWithText])))
            ++firstWithText;
        if (!readable || firstWithText == 100) return fail("File is empty (the initial 100 lines are empty).");
        if (firstWithText != 0) return fail("Invalid file.");

        const std::string labelsRow(hasLabels ? firstLines[0] : std::string_view());
        const std::string dataRow(hasLabels ? (firstLines.size() > 1 ? firstLines[1] : std::string_view())
                                            : firstLines[0]);

        report("Checking the separator...");
        const utility::UserNumbers numbers;
        std::int64_t n = 0;
        std::string separatorText;
        std::optional<TextSurvey> survey;  // of the file's text, with a separator
        if (separator != -1) {
            try {
                separatorText = SharedFunctions::SeparatorToText(separator);
            } catch (const qlm::Error&) {
                return fail("Invalid separator.");
            }
            if (auto fault = firstRowsFault(labelsRow, dataRow, hasLabels, separatorText, numbers, n, report))
                return fail(*fault);

            // What the parses refuse in the whole text (checkParseText) is
            // refused here first, saying why.
            if (!SharedFunctions::ContainsSeparator(text, separator))
                return fail("The separator does not occur in the file.");
            survey = surveyText(text, separatorText.front(), separator);
            const std::size_t at = survey->firstForeign;
            if (at != std::string::npos) {
                const auto line = 1 + std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(at), '\n');
                return fail(foreignSeparatorMessage(text, at, line, separator, hasLabels, labelsRow, numbers));
            }
            if (hasLabels && holdsEmptyLabel(labelsRow, separatorText))
                return fail("The labels row holds an empty label between two separators.");
        }

        report("Checking data...");
        if (text.empty()) qlm::raise(err::InvalidData, "IsValidDataSet", "The file is empty.");
        // Past the tests above the only separator characters in the text
        // are the separator's own, and its records are read in place.
        // Without a separator the text is prepared as a copy first.
        std::string prepared;
        std::string_view body = text;
        char delimiter = separator != -1 ? separatorText.front() : ' ';
        if (separator == -1) prepared.assign(text);
        report("Checking data: Removing duplicate separators...");
        if (separator == -1) SharedFunctions::CollapseRepeats(" ", prepared);
        report("Checking data: Clearing empty rows...");
        if (separator == -1) SharedFunctions::CollapseRepeats("\n", prepared);
        report("Checking data: Removing invalid characters...");
        if (separator == -1) {
            SharedFunctions::CleanText(prepared);
            body = prepared;
        }
        if (hasLabels) {
            const std::size_t end = body.find('\n');
            body.remove_prefix(end == std::string_view::npos ? body.size() : end + 1);
        }

        // The records are counted first: for the row limit, and for the
        // progress of a listener.
        const std::int64_t recordCount =
            survey ? survey->records(body, delimiter, hasLabels) : countRecords(body, delimiter);
        if (recordCount > kMaxRows) raiseTooManyRows();
        const auto rowCount = static_cast<std::int32_t>(recordCount);
        const auto columns = static_cast<std::int32_t>(n + 1);
        std::vector<double> scratch(static_cast<std::size_t>(columns));
        rowIndex = 0;
        bool stopped = false;
        RecordCursor records{body, delimiter};
        for (std::string_view row; records.next(row);) {
            // Progress is worth its text only when someone listens.
            if (!hub.empty() && (rowIndex % 10 == 0 || rowIndex == rowCount - 1)) {
                report("Checking row " + numbers.grouped(rowIndex + 1));
                if (e.Cancel()) {
                    stopped = true;
                    break;
                }
            }
            std::int32_t field = 0;
            std::string_view value;
            const RecordFault fault = checkFields(row, delimiter, columns, numbers, scratch.data(), field, value);
            if (fault != RecordFault::None) raiseRecordFault(rowIndex, fault, field, value, numbers);
            ++rowIndex;
        }
        if (stopped) {
            e.setRows(rowIndex);
            return cancelled();
        }
        e.setMessage("Data check completed.");
        e.setRows(rowIndex);
        after();
        return true;
    } catch (const qlm::Error& error) {
        outMessage = error.description();
        std::string shown = error.description();
        replaceAll(shown, "Invalid <DATASET>. ", "");
        e.setMessage(shown);
        e.setRows(rowIndex);
        after();
        return false;
    } catch (const std::exception& error) {
        outMessage = error.what();
        e.setMessage(outMessage);
        e.setRows(rowIndex);
        after();
        return false;
    }
}

void raiseEmptyFieldIn(std::string_view text, char delimiter, bool hasLabels)
{
    if (delimiter == ' ' || delimiter == 0) return;
    if (hasLabels) {
        const std::size_t end = text.find('\n');
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    }
    RecordCursor records{text, delimiter};
    std::string_view first;
    if (!RecordCursor(text, delimiter).next(first)) return;
    // The columns as the check counts them: the first record's fields, none merged.
    const auto columns = static_cast<std::int32_t>(1 + std::count(first.begin(), first.end(), delimiter));
    const utility::UserNumbers numbers;
    std::vector<double> scratch(static_cast<std::size_t>(columns));
    std::int32_t row = 0;
    for (std::string_view record; records.next(record); ++row) {
        std::int32_t field = 0;
        std::string_view value;
        const RecordFault fault = checkFields(record, delimiter, columns, numbers, scratch.data(), field, value);
        if (fault == RecordFault::None) continue;
        if (fault == RecordFault::Value && value.empty())
            qlm::raise(err::InvalidData, "Parse",
                       "Sample " + std::to_string(field + 1) + " in row " + std::to_string(row + 1) + " is empty.");
        return;
    }
}

void raiseEmptyFieldOf(const std::string& path, std::int32_t separator, bool hasLabels)
{
    if (separator == -1) return;
    std::string separatorText;
    try {
        separatorText = SharedFunctions::SeparatorToText(separator);
    } catch (const qlm::Error&) {
        return;
    }
    if (separatorText.size() != 1) return;
    std::string text;
    try {
        text = SharedFunctions::ReadTextFile(path);
    } catch (...) {
        return;
    }
    raiseEmptyFieldIn(text, separatorText.front(), hasLabels);
}

bool mayHoldEmptyField(std::string_view text, char delimiter)
{
    if (delimiter == ' ' || delimiter == 0 || text.empty()) return false;
    const char doubled[] = {delimiter, delimiter};
    const char before[] = {delimiter, '\n'};
    const char after[] = {'\n', delimiter};
    return text.front() == delimiter || text.back() == delimiter ||
           text.find(std::string_view(doubled, 2)) != std::string_view::npos ||
           text.find(std::string_view(before, 2)) != std::string_view::npos ||
           text.find(std::string_view(after, 2)) != std::string_view::npos;
}

}  // namespace TAL4DataManager
