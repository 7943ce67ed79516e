#pragma once
// What the wizard form's tests share: a recorder in place of the message
// boxes, the library's configuration and resources from the repository's
// data folder, and data files that fixtures derive from the data sets Debian
// ships (statsmodels' longley and sunspots, scikit-learn's breast cancer).

#include "CoreInterfaces/CoreInterfaces.h"

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace wiztest {

class Recorder : public CoreInterfaces::IPrompt {
public:
    std::int32_t Show(const std::string& text, std::int32_t style, const std::string& title) override;
    std::vector<std::string> texts;
    std::vector<std::int32_t> styles;
    std::vector<std::string> titles;
    // Called as each box is shown: what else the window shows meanwhile.
    std::function<void()> whileShown;
    void clear()
    {
        texts.clear();
        styles.clear();
        titles.clear();
    }
};

// Installs the recorder, the configuration (data/App.config) and the English
// resources for the life of the object.
class Environment {
public:
    Environment();
    ~Environment();
    Environment(const Environment&) = delete;
    Environment& operator=(const Environment&) = delete;
    std::shared_ptr<Recorder> shown;
    // An error handler over the errors document whose boxes go to `shown`.
    std::shared_ptr<CoreInterfaces::IErrorHandler> errorHandler;
};

// The wizard opens as on first use: no introduction page, the first
// category, text files.
void resetWizardChoices();

// The screenshot's name, with "-xvfb" under the X server.
std::string shotName(const std::string& name);

// A CSV of longley: six inputs (GNPDEFL ... YEAR) and TOTEMP last; 16 rows.
std::string longleyCsv(const std::filesystem::path& folder);
// scikit-learn's breast cancer set as a CSV with labels: 30 inputs and the
// 0/1 target; with `twoInFifth` the fifth record's target is 2.
std::string breastCancerCsv(const std::filesystem::path& folder, bool twoInFifth, int rows = 569);
// The first `count` values of sunspots' SUNACTIVITY under the label row
// "SUNACTIVITY".
std::string sunspotsSeries(const std::filesystem::path& folder, int count = 100);
// The six-input multiplexer's truth table in the words true and false,
// semicolon-separated, under a labels row without digits.
std::string multiplexerWords(const std::filesystem::path& folder);
// Numbers of `columns` columns and `rows` rows, comma-separated, last column 0/1.
std::string largeCsv(const std::filesystem::path& folder, int rows, int columns);

}  // namespace wiztest
