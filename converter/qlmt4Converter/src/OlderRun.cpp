// Choosing the reader of an older run file by its first bytes.

#include "qlmt4Converter/OlderRunReader.h"

#include "JetReader.h"

#include "qlm/Error.h"

#include <fstream>

namespace qlmt4Converter {

namespace {

// These 15 characters leave out the terminating zero, so both comparisons below look at 15 of the
// 16 bytes read and do not check the last.
constexpr std::string_view kSqliteHeader = "SQLite format 3";

}  // namespace

// Without the Jet signature, a file that cannot be opened or has fewer than 16 bytes gives false
// here, because the read fails; openOlderRun raises an error for such a file instead.
bool startsAsOlderRun(const std::string& path)
{
    if (hasJetSignature(path)) return true;
    std::ifstream in(path, std::ios::binary);
    char head[16] = {};
    return in.read(head, sizeof head) && std::string_view(head, kSqliteHeader.size()) == kSqliteHeader;
}

std::unique_ptr<IOlderRunReader> openOlderRun(const std::string& path, std::string_view passwordUtf8)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) qlm::raise(ErrNotOlderRun, kSource, "The run file of the older format cannot be opened.");
    char head[16] = {};
    in.read(head, sizeof head);
    const auto got = static_cast<std::size_t>(in.gcount());
    in.close();
    if (got == 0) qlm::raise(ErrNotOlderRun, kSource, "The file is empty: it is not a run file of the older format.");
    // checkJetFile comes before the question whether a Jet reader is available, so what it finds
    // wrong with the file or password is reported first.
    if (hasJetSignature(path)) {
        checkJetFile(path, passwordUtf8);
        if (!jetReaderAvailable())
            qlm::raise(ErrNotOlderRun, kSource, "This installation cannot read run files of the older format.");
        return openJetSnapshot(path);
    }
    if (got == sizeof head && std::string_view(head, kSqliteHeader.size()) == kSqliteHeader) return openSnapshot(path);
    qlm::raise(ErrNotOlderRun, kSource, "The file is not a run file of the older format.");
}

}  // namespace qlmt4Converter
