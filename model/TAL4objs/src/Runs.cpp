/*
 * Keeps an ordered, optionally keyed collection of Run objects and ties temporary files to it.
 * Lookup by position or key goes through Item, which Remove also uses to fetch the run before
 * dropping it. After a removal, the run's file is deleted from disk only if it lies inside the
 * working folder taken at construction and is not the run's original file.
 */
#include "TAL4objs/Runs.h"

#include "TAL4objs/Services.h"

#include <filesystem>

namespace TAL4objs {

namespace {

std::shared_ptr<Run> runOf(const qlm::Variant& value) { return value.as<Run>(); }

// The file lies inside the folder (both made absolute and normal, links
// resolved as far as they exist).
bool isInside(const std::string& file, const std::string& folder)
{
    if (file.empty() || folder.empty()) return false;
    std::error_code ec;
    const auto f = std::filesystem::weakly_canonical(file, ec);
    if (ec) return false;
    const auto d = std::filesystem::weakly_canonical(folder, ec);
    if (ec) return false;
    auto fi = f.begin();
    // Compares whole path components, so folder /tmp/q accepts /tmp/q/a.xml but rejects
    // /tmp/q2/a.xml, which a plain text prefix test would let through.
    for (auto di = d.begin(); di != d.end(); ++di, ++fi) {
        if (di->empty()) continue;  // the trailing "/" of a folder
        if (fi == f.end() || *fi != *di) return false;
    }
    // Something must be left after the folder's components, so the folder does not count as inside
    // itself.
    return fi != f.end();
}

bool sameFile(const std::string& a, const std::string& b)
{
    if (a.empty() || b.empty()) return false;
    std::error_code ec;
    const auto ca = std::filesystem::weakly_canonical(a, ec);
    // When a path cannot be resolved, the comparison falls back to the raw text.
    if (ec) return a == b;
    const auto cb = std::filesystem::weakly_canonical(b, ec);
    if (ec) return a == b;
    return ca == cb;
}

}  // namespace

Runs::Runs()
{
    // If this throws, the folder stays empty, isInside then answers false, and Remove deletes no
    // files.
    try {
        workingFolder_ = Utility::FileShared()->GetTemporaryPath();
    } catch (const std::exception&) {
    }
}

std::shared_ptr<Run> Runs::Add(const std::shared_ptr<Run>& pRun, const std::string& pKey)
{
    if (pKey.empty())
        runs_.add(qlm::Variant(pRun));
    else
        runs_.add(qlm::Variant(pRun), pKey);
    // Reads back the last position, since a new entry goes at the end.
    return runOf(runs_.item(runs_.count()));
}

std::shared_ptr<Run> Runs::Item(const qlm::Variant& pIndex) const
{
    // Text is always a key, so "2" looks up the key "2" and not the second run.
    if (pIndex.isText()) return runOf(runs_.item(pIndex.toText()));
    const std::int32_t position = pIndex.toInt32();
    // Positions start at 1; a negative value must be stopped before the cast turns it into a huge
    // unsigned number.
    if (position < 1) qlm::raise(qlm::errc::SubscriptOutOfRange, "Runs", "Subscript out of range");
    return runOf(runs_.item(static_cast<std::size_t>(position)));
}

void Runs::Remove(const qlm::Variant& pIndex)
{
    // Fetched first because the paths are needed after the entry is gone.
    std::shared_ptr<Run> run = Item(pIndex);
    if (pIndex.isText())
        runs_.remove(pIndex.toText());
    else
        runs_.remove(static_cast<std::size_t>(pIndex.toInt32()));
    const std::string path = run ? run->Path() : std::string();
    const std::string original = run ? run->OriginalPath() : std::string();
    // Lets go of this reference before the file is deleted, so a run that nobody else holds is
    // destroyed first.
    run.reset();
    if (!isInside(path, workingFolder_) || sameFile(path, original)) return;
    std::error_code ec;
    std::filesystem::remove(path, ec);
}

std::vector<std::shared_ptr<Run>> Runs::NewEnum() const
{
    std::vector<std::shared_ptr<Run>> out;
    for (const auto& entry : runs_) out.push_back(runOf(entry.value));
    return out;
}

}  // namespace TAL4objs
