/*
 * Prepares the process-wide state that the wizard form's tests run under and writes the input
 * files they load. Building an Environment sets the data folder variable first, then creates
 * configuration and resources and hands both to the library; message boxes and error reports all
 * end in one shared Recorder, and destruction undoes the global part. The file writers either
 * rearrange the text of an installed data set or compute their rows, and return the path of the
 * file they put in the caller's folder.
 */
#include "FormSupport.h"

#include "TAL4RunWiz/Library.h"
#include "TAL4Utilities/ErrorsShared.h"
#include "TAL4Utilities/Prompt.h"
#include "TAL4Utilities/RegistryShared.h"
#include "qlm/Component.h"
#include "qlmtest/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace wiztest {

namespace fs = std::filesystem;

namespace {

const fs::path kStatsmodels = "/usr/lib/python3/dist-packages/statsmodels/datasets";
const fs::path kSklearn = "/usr/lib/python3/dist-packages/sklearn/datasets/data";

std::vector<std::string> lines(const fs::path& file)
{
    std::ifstream in(file);
    if (!in) throw std::runtime_error("missing Debian data set " + file.string());
    std::vector<std::string> out;
    for (std::string line; std::getline(in, line);) {
        // The carriage return goes before the test for emptiness, so a blank line with a Windows
        // ending is dropped too. What remains is the header and one entry for each record.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty()) out.push_back(line);
    }
    return out;
}

std::vector<std::string> split(const std::string& line, char separator)
{
    std::vector<std::string> out;
    std::stringstream in(line);
    // Quotes mean nothing here, so a separator inside quotes would split the field. An empty field
    // at the very end is not returned: "a,b," gives two fields.
    for (std::string field; std::getline(in, field, separator);) out.push_back(field);
    return out;
}

std::string unquoted(std::string text)
{
    // The length test keeps a lone quote, which is both first and last character, from being cut.
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"') text = text.substr(1, text.size() - 2);
    return text;
}

std::string write(const fs::path& file, const std::string& text)
{
    qlmtest::writeFile(file, text);
    return file.string();
}

}  // namespace

void resetWizardChoices()
{
    TAL4Utilities::RegistryShared settings;
    settings.RegSaveSetting("WizardTemplate", "IntroductionScreen", "");
    settings.RegSaveSetting("WizardTemplate", "RunCategory", "0");
    settings.RegSaveSetting("WizardTemplate", "DataSourceType", "0");
}

std::int32_t Recorder::Show(const std::string& text, std::int32_t style, const std::string& title)
{
    texts.push_back(text);
    styles.push_back(style);
    titles.push_back(title);
    // Runs after the lists are filled, so the callback can already read the message being shown.
    if (whileShown) whileShown();
    return 1;
}

Environment::Environment() : shown(std::make_shared<Recorder>())
{
    setenv("QUILLMAR_DATA_DIR", (qlmtest::sourceDir() / "data").c_str(), 1);
    TAL4Utilities::setMessageDisplay(shown);
    auto settings = qlm::createObjectAs<CoreInterfaces::IConfigurationSettings>("CoreObjects.ConfigurationSettings");
    settings->Init((qlmtest::sourceDir() / "data" / "App.config").string());
    TAL4RunWiz::Library::setConfiguration(settings);
    auto resources = qlm::createObjectAs<CoreInterfaces::IResources>("CoreObjects.Resources");
    resources->Init("en-us");
    TAL4RunWiz::Library::setResources(resources);
    auto handler = std::make_shared<TAL4Utilities::ErrorsShared>();
    handler->SetPrompt(shown);
    errorHandler = handler;
}

Environment::~Environment()
{
    TAL4Utilities::setMessageDisplay(nullptr);
    TAL4RunWiz::Library::reset();
    unsetenv("QUILLMAR_DATA_DIR");
}

std::string shotName(const std::string& name)
{
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    // The null test comes first because a std::string must not be built from a null pointer.
    return platform && std::string(platform) == "xcb" ? name + "-xvfb" : name;
}

std::string longleyCsv(const fs::path& folder)
{
    const auto rows = lines(kStatsmodels / "longley" / "longley.csv");
    std::string text;
    for (const auto& row : rows) {
        auto fields = split(row, ',');  // Obs, TOTEMP, GNPDEFL, GNP, UNEMP, ARMED, POP, YEAR
        std::string line;
        // Starts at 2 to leave out Obs and hold TOTEMP back for the end. The header passes through
        // the same loop, so labels and values move together.
        for (std::size_t i = 2; i < fields.size(); ++i) line += unquoted(fields[i]) + ",";
        text += line + unquoted(fields[1]) + "\n";
    }
    return write(folder / "longley.csv", text);
}

std::string breastCancerCsv(const fs::path& folder, bool twoInFifth, int count)
{
    const auto rows = lines(kSklearn / "breast_cancer.csv");
    std::string text;
    for (int i = 0; i < 30; ++i) text += "f" + std::to_string(i) + ",";
    text += "target\n";
    // Row 0 is the source's own header, replaced by f0 to f29 and target above. A count beyond the
    // file stops at its last record.
    for (int r = 1; r <= count && r < static_cast<int>(rows.size()); ++r) {
        std::string row = rows[static_cast<std::size_t>(r)];
        // Keeps the row up to and including its last comma, so the inputs stay as they were.
        if (twoInFifth && r == 5) row = row.substr(0, row.rfind(',') + 1) + "2";
        text += row + "\n";
    }
    return write(folder / (twoInFifth ? "breast_cancer_2.csv" : "breast_cancer.csv"), text);
}

std::string sunspotsSeries(const fs::path& folder, int count)
{
    const auto rows = lines(kStatsmodels / "sunspots" / "sunspots.csv");
    std::string text = "SUNACTIVITY\n";
    for (int r = 1; r <= count && r < static_cast<int>(rows.size()); ++r)
        text += split(rows[static_cast<std::size_t>(r)], ',').at(1) + "\n";
    return write(folder / "sunspots.txt", text);
}

std::string multiplexerWords(const fs::path& folder)
{
    std::string text = "sa;sb;da;db;dc;dd;out\n";
    for (int m = 0; m < 64; ++m) {
        // The six bits of m are the columns from sa (highest) to dd (lowest). For m = 20, binary
        // 010100, select is 1, so bit 2 (db) is the output: 1, written as True.
        const int select = m >> 4;
        const int out = (m >> (3 - select)) & 1;
        for (int b = 5; b >= 0; --b) text += ((m >> b) & 1) ? "True;" : "False;";
        text += out ? "True\n" : "False\n";
    }
    return write(folder / "multiplexer.txt", text);
}

std::string largeCsv(const fs::path& folder, int rows, int columns)
{
    std::string text;
    // Six characters is the longest field, as in "999.5,", so the text does not have to grow while
    // it is built.
    text.reserve(static_cast<std::size_t>(rows) * static_cast<std::size_t>(columns) * 6);
    for (int r = 0; r < rows; ++r) {
        // Stops one short of the last column, which the next line fills. Row 1, column 2 gives 7 +
        // 6 = 13, written "13.5,".
        for (int c = 0; c + 1 < columns; ++c) text += std::to_string((r * 7 + c * 3) % 1000) + ".5,";
        text += std::to_string(r % 2) + "\n";
    }
    return write(folder / "large.csv", text);
}

}  // namespace wiztest
