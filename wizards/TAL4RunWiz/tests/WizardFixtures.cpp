/*
 * Writes the data files the wizard tests load, builds data sets from them, and puts a scripted
 * form and a lowered file-size limit in place for as long as a scope lasts. The three writers read
 * an installed CSV through csvRows, pick the columns they need and return the path of the new
 * file, which loadSet or reshapedSeries can then parse. FormScope and FileSizeLimit change state
 * of the whole process in their constructors and undo it in their destructors, so their order of
 * destruction matters when scopes overlap.
 */
#include "WizardFixtures.h"

#include "TAL4Utilities/FileShared.h"
#include "TALInterfaces/Dictionary.h"
#include "qlm/Component.h"
#include "qlm/NumberForm.h"

#include <csignal>
#include <filesystem>
#include <sys/resource.h>
#include <unistd.h>
#include <fstream>
#include <sstream>

namespace runwiztest {

namespace {

// Splits at each comma, quoted or not, and drops the outer quotes of a cell. The header stays as
// row 0, so callers that want records only start at index 1.
std::vector<std::vector<std::string>> csvRows(const char* path)
{
    std::ifstream in(path);
    if (!in) throw std::runtime_error(std::string("missing Debian data file ") + path);
    std::vector<std::vector<std::string>> rows;
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::vector<std::string> cells;
        std::stringstream fields(line);
        for (std::string cell; std::getline(fields, cell, ',');) {
            if (cell.size() >= 2 && cell.front() == '"') cell = cell.substr(1, cell.size() - 2);
            cells.push_back(cell);
        }
        rows.push_back(cells);
    }
    return rows;
}

}  // namespace

std::string writeLongley(const qlmtest::TempDir& dir, const std::string& name)
{
    std::string text;
    // The header passes through the same reordering as the records, so the labels stay over their
    // columns. Cell 0 is left out and cell 1 goes last, as the dependent variable. Each row must
    // have at least eight cells.
    for (const auto& r : csvRows(kLongley))
        text += r[2] + "," + r[3] + "," + r[4] + "," + r[5] + "," + r[6] + "," + r[7] + "," + r[1] + "\n";
    const std::string path = dir.file(name);
    qlmtest::writeFile(path, text);
    return path;
}

std::string writeBreastCancer(const qlmtest::TempDir& dir, const std::string& name, int copies)
{
    const auto rows = csvRows(kBreastCancer);
    std::string block;
    for (std::size_t i = 1; i < rows.size(); ++i) {
        for (std::size_t c = 0; c < rows[i].size(); ++c) block += (c ? "," : "") + rows[i][c];
        block += "\n";
    }
    std::string text;
    for (int k = 0; k < copies; ++k) text += block;
    const std::string path = dir.file(name);
    qlmtest::writeFile(path, text);
    return path;
}

std::string writeSunspots(const qlmtest::TempDir& dir, int count, const std::string& name)
{
    const auto rows = csvRows(kSunspots);
    std::string text;
    // Row 0 is the header, hence the start at 1. A count above the records available writes those
    // there are.
    for (int i = 1; i <= count && i < static_cast<int>(rows.size()); ++i) text += rows[static_cast<std::size_t>(i)][1] + "\n";
    const std::string path = dir.file(name);
    qlmtest::writeFile(path, text);
    return path;
}

std::shared_ptr<TALInterfaces::IDataSet> loadSet(const std::string& path, std::int32_t separator, bool labels,
                                                 std::int32_t setType)
{
    auto set = qlm::createObjectAs<TALInterfaces::IDataSet>("TAL4DataManager.InMemorySet");
    set->Parse(path, separator, labels, setType, 0);
    return set;
}

std::shared_ptr<TALInterfaces::IDataSet> reshapedSeries(const std::string& path, std::int32_t embedding,
                                                        std::int32_t delay, std::int32_t testing)
{
    auto set = loadSet(path, -1, false, 2);
    // The three settings must be in place before FormatDataAs, which reshapes by them.
    set->SetProperty(std::to_string(embedding), "EmbeddingDimension");
    set->SetProperty(std::to_string(delay), "DelayTime");
    set->SetProperty(std::to_string(testing), "TestingSamples");
    if (!set->FormatDataAs(1)) throw std::runtime_error("the series does not reshape");
    return set;
}

void TestForm::WriteParameters(TALInterfaces::IDictionary& parameters)
{
    calls.push_back("WriteParameters");
    parameters.SetValueEx("set_gen#ProblemCategory", 2, qlm::Variant(category));
    parameters.SetValueEx("run_gen#RunName", 8, qlm::Variant(runName));
    parameters.SetValueEx("set_gen#tsIsTesting", 2, qlm::Variant(testing == "0" ? 0 : 1));
    // The parsed number is dereferenced at once, so the texts in delay, embedding and testing must
    // be integers.
    parameters.SetValueEx("set_gen#tsDelayTime", 3, qlm::Variant(static_cast<std::int32_t>(*qlm::number::parseInteger(delay))));
    parameters.SetValueEx("set_gen#tsEmbeddDim", 3,
                          qlm::Variant(static_cast<std::int32_t>(*qlm::number::parseInteger(embedding))));
    parameters.SetValueEx("set_gen#tsTestSamples", 3,
                          qlm::Variant(static_cast<std::int32_t>(*qlm::number::parseInteger(testing))));
    parameters.SetValueEx("data#UseTestSet", 11, qlm::Variant(useTestingSet ? std::string("1") : std::string("0")));
}

FormScope::FormScope(std::shared_ptr<TestForm> form)
{
    // The factory holds a share of the form and hands out that same form at each call, so a test
    // can read its calls afterwards.
    TAL4RunWiz::SetWizardFormFactory([form]() -> std::shared_ptr<TAL4RunWiz::IWizardForm> { return form; });
}

// Clears the factory rather than putting an earlier one back, so an inner scope's end also ends
// the outer one's effect.
FormScope::~FormScope() { TAL4RunWiz::SetWizardFormFactory(nullptr); }

FileSizeLimit::FileSizeLimit(unsigned long long bytes)
{
    rlimit limit{};
    getrlimit(RLIMIT_FSIZE, &limit);
    soft_ = limit.rlim_cur;
    // By default SIGXFSZ ends the process; ignored, it lets the write fail with an error instead.
    // It is ignored before the limit drops and restored after the limit is back. Only the soft
    // limit changes, as an unprivileged process could not raise a lowered hard limit again.
    handler_ = std::signal(SIGXFSZ, SIG_IGN);
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
}

FileSizeLimit::~FileSizeLimit()
{
    rlimit limit{};
    getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = soft_;
    setrlimit(RLIMIT_FSIZE, &limit);
    std::signal(SIGXFSZ, handler_);
}

std::vector<std::string> temporaryFiles()
{
    // Only this process's ("TAL" + pid + 6 characters): other test programs
    // share the folder.
    const std::string prefix = "TAL" + std::to_string(::getpid());
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(TAL4Utilities::FileShared().GetTemporaryPath(), ec)) {
        const std::string name = entry.path().filename().string();
        // The place of the dot tells process ids apart where one begins with the other: for pid 12
        // it must be at 5 + 6 = 11, while a file of pid 123 has it at 12.
        if (entry.is_regular_file() && name.rfind(prefix, 0) == 0 && name.find('.') == prefix.size() + 6)
            names.push_back(entry.path().string());
    }
    return names;
}

}  // namespace runwiztest
