// Every data file Debian ships with scikit-learn and statsmodels, picked on
// the training page of the New Run wizard as a person picks it: the page's
// selector finds the separator and the labels row, the data-set library's
// check judges the file, and the form loads it. A file is either loaded
// with every value equal to what Python's csv module reads from it, or
// refused with a message that says where and why; never read as other
// numbers.
#include "FormSupport.h"

#include "DataParts/DataSelector.h"
#include "DataParts/DataSetBrowser.h"
#include "TAL4RunWiz/frmWizard.h"
#include "TALInterfaces/DataSet.h"
#include "qlm/Component.h"
#include "qlmtest/TestSupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

namespace {

using namespace TAL4RunWiz;
namespace fs = std::filesystem;

const fs::path kSklearn = "/usr/lib/python3/dist-packages/sklearn/datasets/data";
const fs::path kStatsmodels = "/usr/lib/python3/dist-packages/statsmodels/datasets";

// What a person reading the file sees in it (read_data_file.py): its
// records, or why it is no table of numbers.
struct Reading {
    std::vector<std::vector<double>> records;
    std::string verdict;  // empty for a table of numbers
};

// A value of read_data_file.py, read whatever the process's locale.
double numberOf(const std::string& text)
{
    double value = std::nan("");
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

Reading readWithPython(const fs::path& file, std::int32_t separator, bool labels, const fs::path& out)
{
    const fs::path script = qlmtest::sourceDir() / "wizards/TAL4RunWiz/tests/read_data_file.py";
    const std::string command = "/usr/bin/python3 '" + script.string() + "' '" + file.string() + "' " +
                                std::to_string(separator) + (labels ? " 1 '" : " 0 '") + out.string() + "'";
    Reading reading;
    if (std::system(command.c_str()) != 0) {
        reading.verdict = "python3 failed";
        return reading;
    }
    std::ifstream in(out);
    for (std::string line; std::getline(in, line);) {
        if (line.empty()) continue;
        if (line.rfind("text ", 0) == 0 || line.rfind("empty ", 0) == 0 || line.rfind("width ", 0) == 0) {
            reading.verdict = line;
            reading.records.clear();
            break;
        }
        std::vector<double> record;
        std::istringstream fields(line);
        for (std::string field; fields >> field;) record.push_back(numberOf(field));
        reading.records.push_back(std::move(record));
    }
    return reading;
}

struct Outcome {
    std::int32_t separator = 0;
    bool labels = false;
    bool checked = false;
    std::string checkMessage;
    std::vector<std::string> messages;
    bool ready = false;
    std::int32_t rows = 0, columns = 0;
    std::vector<std::string> labelTexts;
    std::string legend;
};

class ShippedDataSets : public ::testing::Test {
protected:
    void SetUp() override { wiztest::resetWizardChoices(); }

    // The file picked through the training page's Open dialog of a new
    // wizard in the given category.
    Outcome pick(const fs::path& file, int category = 0)
    {
        env.shown->clear();
        form = std::make_unique<frmWizard>();
        form->WizardErrorHandler(env.errorHandler);
        form->show();
        QApplication::processEvents();
        QComboBox* combo = form->cmbCategoria();
        combo->setFocus();
        while (combo->currentIndex() < category) QTest::keyClick(combo, Qt::Key_Down);
        QTest::mouseClick(form->cmdNav(frmWizard::navNext), Qt::LeftButton);
        EXPECT_EQ(form->CurrentPage(), 1);
        DataParts::DataSelector* selector = form->dsText(1);
        // The records shown as they load.
        if (!selector->chkShowLoadedData()->isChecked()) {
            selector->chkShowLoadedData()->setFocus();
            QTest::keyClick(selector->chkShowLoadedData(), Qt::Key_Space);
        }
        const std::string path = file.string();
        selector->setFileChooser([path](QWidget*) { return QString::fromStdString(path); });
        QTest::mouseClick(selector->cmdGetDbPath(), Qt::LeftButton);
        QApplication::processEvents();

        Outcome out;
        out.separator = selector->model().SeparatorIndex();
        out.labels = selector->model().HasLabels();
        out.messages = env.shown->texts;
        auto set = form->GetDatasSet(1);
        out.ready = set && set->IsReady();
        if (out.ready) {
            out.rows = set->Rows();
            out.columns = set->Columns();
            for (std::int32_t c = 0; c < out.columns; ++c) out.labelTexts.push_back(set->GetLabel(c));
        }
        out.legend = form->dsBrowser(1)->lblLegend()->text().toStdString();
        // The data-set library's check with what the selector found.
        auto check = qlm::createObjectAs<TALInterfaces::IDataSet>("TAL4DataManager.InMemorySet");
        std::int32_t code = out.separator;
        std::string message;
        out.checked = check->IsValidDataSet(path, out.labels, code, message);
        out.checkMessage = message;
        return out;
    }

    wiztest::Environment env;
    qlmtest::TempDir folder;
    std::unique_ptr<frmWizard> form;
};

std::vector<fs::path> shippedFiles(const fs::path& unpacked)
{
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(kSklearn)) {
        const fs::path p = entry.path();
        if (p.extension() == ".csv") files.push_back(p);
        if (p.string().ends_with(".csv.gz")) {
            const fs::path target = unpacked / p.stem();
            const std::string command = "/bin/gzip -dc '" + p.string() + "' > '" + target.string() + "'";
            if (std::system(command.c_str()) == 0) files.push_back(target);
        }
    }
    for (const auto& folder : fs::directory_iterator(kStatsmodels))
        if (folder.is_directory())
            for (const auto& entry : fs::directory_iterator(folder.path()))
                if (entry.path().extension() == ".csv") files.push_back(entry.path());
    std::sort(files.begin(), files.end(), [](const fs::path& a, const fs::path& b) {
        return a.filename() < b.filename();
    });
    return files;
}

// The text of the file with every line end made CR LF, as a file saved on
// Windows has it.
fs::path withWindowsLineEnds(const fs::path& file, const fs::path& folder)
{
    std::string text = qlmtest::readFile(file);
    std::string out;
    out.reserve(text.size() + text.size() / 16);
    for (const char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
    const fs::path copy = folder / ("crlf-" + file.filename().string());
    qlmtest::writeFile(copy, out);
    return copy;
}

const std::string kFirstRow = "Either the separator is invalid or there are non-numeric values in the first data row.";
const std::string kLabelCount = "The number of labels is different from the number of data columns.";
const std::string kCommaInLabels = "The labels row holds a comma, which is not the separator: a label cannot contain one.";
const std::string kGeneralMotors = "Line 2, column \"firm\": \"General Motors\" is not a number.";
const std::string kBlankInLabels = "The labels row holds a blank, which is not the separator: a label cannot contain one.";

struct Expected {
    const char* file;
    std::int32_t separator;  // as the selector finds it
    bool labels;
    std::string check;  // the check's message; empty when it passes
    std::string shown;  // the wizard's message; empty when it loads the file
    std::int32_t rows, columns;
    std::string firstLabel, lastLabel;
    std::string reading;  // what read_data_file.py says; empty for a table of numbers
};

const std::vector<Expected>& expectations()
{
    static const std::vector<Expected> table = {
        {"E6.csv", 2, true, "", "", 107, 4, "year", "R", ""},
        {"E6_jmulti.csv", 0, false, "", "", 107, 2, "d0", "D.V.", ""},
        {"anes96.csv", 1, true, "", "", 944, 10, "popul", "vote", ""},
        // A first line of the shape and empty fields, then the labels.
        {"boston_house_prices.csv", 2, false, "Invalid <DATASET>. Value in row 1, column 3. is empty.",
         "Line 1, column 3 is empty.", 0, 0, "", "", "empty 1 3"},
        // Its first line (569,30,malignant,benign) is taken as labels and, for
        // the numbers among them, dropped for the default names by the check
        // and the parse alike.
        {"breast_cancer.csv", 2, true, "", "", 569, 31, "d0", "D.V.", ""},
        {"cancer.csv", 2, true, "", "", 301, 2, "cancer", "population", ""},
        {"ccard.csv", 2, true, "", "", 72, 5, "AVGEXP", "OWNRENT", ""},
        {"china_smoking.csv", 2, true, kFirstRow, "Line 2, column \"Location\": \"Beijing\" is not a number.", 0, 0, "", "",
         "text 2 1 Beijing"},
        // Missing values: "19580510," has one value.
        {"co2.csv", 2, true, "Invalid <DATASET>. Value in row 7, column 2. is empty.",
         "Line 8, column \"co2\" is empty.", 0, 0, "", "", "empty 8 2"},
        // A value is shown by its first 15 characters.
        {"committee.csv", 2, true, kFirstRow, "Line 2, column \"COMMITTEE\": \"Appropriations is not a number.", 0, 0, "", "",
         "text 2 1 Appropriations"},
        {"copper.csv", 2, true, "", "", 25, 7, "YEAR", "TIME", ""},
        {"cpunish.csv", 2, true, kFirstRow, "Line 2, column \"STATE\": \"Texas\" is not a number.", 0, 0, "", "",
         "text 2 1 Texas"},
        // danish_data: a byte-order mark and quarters as dates.
        {"data.csv", 2, true, kFirstRow, "Line 2, column \"period\": \"1974Q1\" is not a number.", 0, 0, "", "", "text 2 1 1974Q1"},
        {"diabetes_data_raw.csv", 0, false, "", "", 442, 10, "d0", "D.V.", ""},
        // One column: a series, no table of inputs.
        {"diabetes_target.csv", 0, false, "The separator does not occur in the file.",
         "The data does not use the chosen separator.", 0, 0, "", "", ""},
        {"digits.csv", 2, false, "", "", 1797, 65, "d0", "D.V.", ""},
        {"elec_equip.csv", 2, true, kFirstRow, "Line 2, column \"DATE\": \"Jan-1-1995\" is not a number.", 0, 0, "", "",
         "text 2 1 Jan-1-1995"},
        {"elnino.csv", 2, true, "", "", 61, 13, "YEAR", "DEC", ""},
        {"engel.csv", 2, true, "", "", 235, 2, "income", "foodexp", ""},
        {"fair.csv", 2, true, "", "", 6366, 9, "rate_marriage", "affairs", ""},
        {"fair_pt.csv", 2, true, "", "", 601, 11, "identifier", "naffairs", ""},
        // The blanks and commas inside the quotes of "Fertility rate, total"
        // are no separators: the selector takes the comma, and the labels'
        // blanks ("Country Name") are refused.
        {"fertility.csv", 2, true, kFirstRow, kBlankInLabels, 0, 0, "", "", "text 2 1 Aruba"},
        // Its labels row settles the separator: the comma, not the blank of
        // "General Motors", which is then named as the text it is.
        {"grunfeld.csv", 2, true, kGeneralMotors, kGeneralMotors, 0, 0, "", "", "text 2 4 General Motors"},
        {"heart.csv", 2, true, "", "", 69, 3, "survival", "age", ""},
        {"iris.csv", 2, true, "", "", 150, 5, "d0", "D.V.", ""},
        {"linnerud_exercise.csv", 0, true, "", "", 20, 3, "Chins", "Jumps", ""},
        {"linnerud_physiological.csv", 0, true, "", "", 20, 3, "Weight", "Pulse", ""},
        {"longley.csv", 2, true, "", "", 16, 8, "Obs", "YEAR", ""},
        {"macrodata.csv", 2, true, "", "", 203, 14, "year", "realint", ""},
        {"modechoice.csv", 3, true, "", "", 840, 9, "individual", "psize", ""},
        {"nile.csv", 2, true, "", "", 100, 2, "year", "volume", ""},
        {"randhie.csv", 2, true, "", "", 20190, 10, "mdvis", "hlthp", ""},
        {"scotvote.csv", 2, true, kFirstRow, "Line 2, column \"COUNCILDIST\": \"Aberdeen_City\" is not a number.", 0, 0, "", "",
         "text 2 1 Aberdeen_City"},
        {"spector.csv", 0, true, "", "", 32, 5, "OBS", "GRADE", ""},
        {"stackloss.csv", 2, true, "", "", 21, 4, "STACKLOSS", "ACIDCONC", ""},
        {"star98.csv", 2, true, "", "", 303, 22, "MATHTOT", "PERSPEN_PTRATIO_PCTAF", ""},
        // "District of Columbia" holds blanks.
        {"statecrime.csv", 2, true, kFirstRow,
         "Line 10, column \"state\": \"District of Columbia\" is not a number.", 0, 0, "", "", "text 2 1 Alabama"},
        // "7, .01138": a blank after each comma pads the value, so the
        // selector takes the comma; the blanks are then refused.
        {"strikes.csv", 2, true, "Line 2 of the file holds a blank, which is neither the separator nor part of a number.",
         "Line 2 of the file holds a blank, which is neither the separator nor part of a number.", 0, 0, "", "",
         "text 2 2  .01138"},
        {"sunspots.csv", 2, true, "", "", 309, 2, "YEAR", "SUNACTIVITY", ""},
        {"wine_data.csv", 2, true, "", "", 178, 14, "d0", "D.V.", ""},
    };
    return table;
}

TEST_F(ShippedDataSets, EveryFileLoadsAsPythonReadsItOrIsRefusedWithItsReason)
{
    const auto files = shippedFiles(folder.path());
    std::map<std::string, const Expected*> expected;
    for (const auto& e : expectations()) expected[e.file] = &e;
    ASSERT_EQ(files.size(), expected.size()) << "python3-sklearn and python3-statsmodels ship other files";
    for (const auto& file : files) {
        const auto found = expected.find(file.filename().string());
        ASSERT_NE(found, expected.end()) << file << " is not in the table";
        const Expected& e = *found->second;
        // The file as shipped, and saved with Windows line ends.
        for (const fs::path& path : {file, withWindowsLineEnds(file, folder.path())}) {
            SCOPED_TRACE(path.string());
            const Outcome out = pick(path);
            if (path == file && (e.file == std::string("iris.csv") || e.file == std::string("statecrime.csv")))
                qlmtest::screenshot(*form, wiztest::shotName("wizard-shipped-" + file.stem().string()));
            EXPECT_EQ(out.separator, e.separator);
            EXPECT_EQ(out.labels, e.labels);
            EXPECT_EQ(out.checked, e.check.empty());
            EXPECT_EQ(out.checkMessage, e.check);
            const Reading reading = readWithPython(path, out.separator, out.labels, folder.path() / "reading.txt");
            EXPECT_EQ(reading.verdict, e.reading);
            if (e.shown.empty()) {
                EXPECT_TRUE(out.messages.empty()) << out.messages.front();
                ASSERT_TRUE(out.ready);
                EXPECT_EQ(out.rows, e.rows);
                EXPECT_EQ(out.columns, e.columns);
                EXPECT_EQ(out.labelTexts.front(), e.firstLabel);
                EXPECT_EQ(out.labelTexts.back(), e.lastLabel);
                EXPECT_NE(out.legend.find(" Loaded " + std::to_string(e.columns) + " columns and " +
                                          std::to_string(e.rows) + " rows."),
                          std::string::npos)
                    << out.legend;
                EXPECT_TRUE(form->cmdNav(frmWizard::navFinish)->isEnabled());
                EXPECT_EQ(form->dsBrowser(1)->gridModel().rowCount(), e.rows);
                // Every value, to the last bit, as Python reads it.
                ASSERT_EQ(reading.records.size(), static_cast<std::size_t>(e.rows));
                auto set = form->GetDatasSet(1);
                int differ = 0;
                for (std::int32_t r = 0; r < out.rows; ++r) {
                    ASSERT_EQ(reading.records[static_cast<std::size_t>(r)].size(), static_cast<std::size_t>(out.columns));
                    for (std::int32_t c = 0; c < out.columns; ++c) {
                        const double want = reading.records[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)];
                        const double got = set->GetItem(c, r);
                        if (std::bit_cast<std::uint64_t>(want) != std::bit_cast<std::uint64_t>(got) && differ++ < 3)
                            ADD_FAILURE() << "row " << r + 1 << ", column " << c + 1 << ": " << want << " in the file, "
                                          << got << " read";
                    }
                }
                EXPECT_EQ(differ, 0);
            } else {
                // Refused: one message, no records, no way on.
                EXPECT_EQ(out.messages, std::vector<std::string>{e.shown});
                EXPECT_FALSE(out.ready);
                EXPECT_FALSE(form->cmdNav(frmWizard::navFinish)->isEnabled());
                EXPECT_FALSE(form->cmdNav(frmWizard::navNext)->isEnabled());
                EXPECT_EQ(form->dsBrowser(1)->gridModel().rowCount(), 0);
                EXPECT_FALSE(form->IsLocked());
            }
        }
    }
}

// A time-series run takes one column: the diabetes target, which a
// function-finding run refuses, is a series of 442 values; sunspots' two
// columns (the year and the activity) are refused.
TEST_F(ShippedDataSets, TimeSeriesRunsTakeTheOneColumnFileAndRefuseTheTwoColumnOne)
{
    const auto files = shippedFiles(folder.path());
    const auto named = [&](const std::string& name) {
        return *std::find_if(files.begin(), files.end(), [&](const fs::path& p) { return p.filename() == name; });
    };
    const Outcome series = pick(named("diabetes_target.csv"), 2);
    EXPECT_TRUE(series.messages.empty()) << series.messages.front();
    ASSERT_TRUE(series.ready);
    EXPECT_EQ(series.rows, 442);
    EXPECT_EQ(series.columns, 1);
    const Reading reading = readWithPython(named("diabetes_target.csv"), 0, false, folder.path() / "reading.txt");
    ASSERT_EQ(reading.records.size(), 442u);
    auto set = form->GetDatasSet(1);
    for (std::int32_t r = 0; r < 442; ++r) ASSERT_EQ(set->GetItem(0, r), reading.records[static_cast<std::size_t>(r)][0]) << r;
    EXPECT_EQ(form->GetDatasSet(2)->Rows(), 432);  // embedding 10, delay 1
    EXPECT_TRUE(form->cmdNav(frmWizard::navFinish)->isEnabled());

    const Outcome sunspots = pick(kStatsmodels / "sunspots/sunspots.csv", 2);
    EXPECT_EQ(sunspots.messages, std::vector<std::string>{"A time series must have exactly one column."});
    EXPECT_FALSE(sunspots.ready);
    EXPECT_FALSE(form->cmdNav(frmWizard::navFinish)->isEnabled());
}
// Whether the data of a file (after its first line) hold a point.
bool fileHoldsPoint(const fs::path& file)
{
    const std::string text = qlmtest::readFile(file);
    return text.find('.', text.find('\n')) != std::string::npos;
}

// Under a locale whose decimal separator is the comma (CTest runs this with
// LC_ALL=de_DE.UTF-8; skipped elsewhere) each file decides its decimal
// separator itself: every file the wizard loads under C it loads here, with
// the values Python reads, and refuses the others with the same one
// message; a semicolon file with decimal commas, as a German spreadsheet
// saves it, loads too. The data page says which decimal separator it read.
TEST_F(ShippedDataSets, UnderADecimalCommaLocaleNoFileIsReadAsOtherNumbers)
{
    if (QLocale::system().decimalPoint() != QStringLiteral(",")) {
        if (std::getenv("QUILLMAR_REQUIRE_COMMA_LOCALE"))
            FAIL() << "LC_ALL=de_DE.UTF-8 gave no decimal comma: scripts/setup generates that locale";
        GTEST_SKIP() << "runs under LC_ALL=de_DE.UTF-8 (see the CMakeLists)";
    }
    std::map<std::string, const Expected*> expected;
    for (const auto& e : expectations()) expected[e.file] = &e;
    int loaded = 0;
    for (const auto& file : shippedFiles(folder.path())) {
        SCOPED_TRACE(file.string());
        const Expected& e = *expected.at(file.filename().string());
        const Outcome out = pick(file);
        EXPECT_EQ(out.separator, e.separator);
        EXPECT_EQ(out.labels, e.labels);
        EXPECT_EQ(out.checkMessage, e.check);
        if (!e.shown.empty()) {
            EXPECT_EQ(out.messages, std::vector<std::string>{e.shown});
            EXPECT_FALSE(out.ready);
            EXPECT_FALSE(form->cmdNav(frmWizard::navFinish)->isEnabled());
            continue;
        }
        ASSERT_TRUE(out.ready) << (out.messages.empty() ? "" : out.messages.front());
        ++loaded;
        EXPECT_TRUE(out.messages.empty()) << out.messages.front();
        EXPECT_EQ(out.rows, e.rows);
        EXPECT_EQ(out.columns, e.columns);
        // Files of whole numbers leave it to the locale.
        EXPECT_NE(out.legend.find(e.separator == 2 || fileHoldsPoint(file) ? "Decimal separator: point."
                                                                            : "Decimal separator: comma."),
                  std::string::npos)
            << out.legend;
        const Reading reading = readWithPython(file, out.separator, out.labels, folder.path() / "reading.txt");
        ASSERT_EQ(reading.verdict, "");
        ASSERT_EQ(reading.records.size(), static_cast<std::size_t>(out.rows));
        auto set = form->GetDatasSet(1);
        for (std::int32_t r = 0; r < out.rows; ++r) {
            ASSERT_EQ(reading.records[static_cast<std::size_t>(r)].size(), static_cast<std::size_t>(out.columns));
            for (std::int32_t c = 0; c < out.columns; ++c)
                ASSERT_EQ(set->GetItem(c, r), reading.records[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)])
                    << "row " << r + 1 << ", column " << c + 1;
        }
    }
    EXPECT_EQ(loaded, std::count_if(expectations().begin(), expectations().end(),
                                    [](const Expected& e) { return e.shown.empty(); }));

    // longley as a German spreadsheet saves it: semicolons, decimal commas.
    std::string text = qlmtest::readFile(kStatsmodels / "longley/longley.csv");
    std::replace(text.begin(), text.end(), ',', ';');
    std::replace(text.begin(), text.end(), '.', ',');
    const fs::path german = folder.path() / "longley-de.csv";
    qlmtest::writeFile(german, text);
    const Outcome out = pick(german);
    qlmtest::screenshot(*form, wiztest::shotName("wizard-decimal-commas"));
    EXPECT_EQ(out.separator, 3);
    EXPECT_TRUE(out.labels);
    EXPECT_TRUE(out.checked) << out.checkMessage;
    ASSERT_TRUE(out.ready) << (out.messages.empty() ? "" : out.messages.front());
    EXPECT_EQ(out.rows, 16);
    EXPECT_EQ(out.columns, 8);
    EXPECT_NE(out.legend.find("Decimal separator: comma."), std::string::npos) << out.legend;
    const Reading reading =
        readWithPython(kStatsmodels / "longley/longley.csv", 2, true, folder.path() / "reading.txt");
    auto set = form->GetDatasSet(1);
    for (std::int32_t r = 0; r < out.rows; ++r)
        for (std::int32_t c = 0; c < out.columns; ++c)
            ASSERT_EQ(set->GetItem(c, r), reading.records[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)])
                << "row " << r + 1 << ", column " << c + 1;
    EXPECT_TRUE(form->cmdNav(frmWizard::navFinish)->isEnabled());
}

// Files that are no text in UTF-8, picked as a person might pick them next
// to the data files: scikit-learn's gzipped files as shipped, statsmodels'
// Stata file, longley saved as UTF-16 (a spreadsheet's "Unicode text") and
// a CSV with a zero byte after a value. Each is refused with one message
// that names the line of the first zero byte.
TEST_F(ShippedDataSets, FilesThatAreNoTextInUtf8AreRefusedSayingSo)
{
    const fs::path utf16 = folder.path() / "longley-utf16.txt";
    {
        // The file's text as UTF-16 (little-endian, with its mark), tabs between the values.
        std::string text = qlmtest::readFile(kStatsmodels / "longley/longley.csv");
        std::replace(text.begin(), text.end(), ',', '\t');
        std::string wide = "\xff\xfe";
        for (const char c : text) {
            wide += c;
            wide += '\0';
        }
        qlmtest::writeFile(utf16, wide);
    }
    const fs::path zeroInValue = folder.path() / "zero.csv";
    using namespace std::string_literals;
    qlmtest::writeFile(zeroInValue, "a,b\n1,2\n3\0,4\n"s);
    const auto lineOfFirstZero = [](const fs::path& file) {
        const std::string bytes = qlmtest::readFile(file);
        return 1 + std::count(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(bytes.find('\0')), '\n');
    };
    const std::vector<std::pair<fs::path, std::int64_t>> files = {
        {kSklearn / "digits.csv.gz", lineOfFirstZero(kSklearn / "digits.csv.gz")},
        {kSklearn / "diabetes_target.csv.gz", lineOfFirstZero(kSklearn / "diabetes_target.csv.gz")},
        {kSklearn / "diabetes_data_raw.csv.gz", lineOfFirstZero(kSklearn / "diabetes_data_raw.csv.gz")},
        {kStatsmodels / "macrodata/macrodata.dta", lineOfFirstZero(kStatsmodels / "macrodata/macrodata.dta")},
        {utf16, 1},
        {zeroInValue, 3},
    };
    for (int category : {0, 2}) {
        for (const auto& [file, line] : files) {
            SCOPED_TRACE(file.string() + " in category " + std::to_string(category));
            const Outcome out = pick(file, category);
            EXPECT_EQ(out.messages, std::vector<std::string>{"The file is not a text file in UTF-8: line " +
                                                             std::to_string(line) +
                                                             " holds a zero byte, as compressed and other binary "
                                                             "files and text saved as UTF-16 do."});
            EXPECT_FALSE(out.ready);
            EXPECT_FALSE(form->cmdNav(frmWizard::navFinish)->isEnabled());
            EXPECT_FALSE(form->IsLocked());
        }
    }
}

// A file of the labels alone (longley's first line): the wizard says there
// is no record, for a table and for a series, whatever separator the
// selector takes; the data check says so too.
TEST_F(ShippedDataSets, AFileOfLabelsAloneIsRefusedSayingThereIsNoRecord)
{
    const std::string longley = qlmtest::readFile(kStatsmodels / "longley/longley.csv");
    const fs::path labels = folder.path() / "longley-labels.csv";
    qlmtest::writeFile(labels, longley.substr(0, longley.find('\n') + 1));
    for (int category : {0, 2}) {
        SCOPED_TRACE("category " + std::to_string(category));
        const Outcome out = pick(labels, category);
        EXPECT_TRUE(out.labels);
        EXPECT_EQ(out.messages, std::vector<std::string>{"The data holds no records."});
        EXPECT_EQ(out.checkMessage, "The labels are not followed by a record.");
        EXPECT_FALSE(out.ready);
        EXPECT_FALSE(form->cmdNav(frmWizard::navFinish)->isEnabled());
    }
}

// The separator and the labels box as the user sets them stand when Load is
// pressed: grunfeld, where the selector takes the comma, loaded with the
// blank the user chooses, is refused for the commas of its labels row; E6_jmulti with its first line taken as labels has one record less;
// iris without its labels row is refused for the class name in it.
TEST_F(ShippedDataSets, TheSeparatorAndLabelsBoxTheUserSetsStandWhenLoadIsPressed)
{
    const auto load = [&] {
        env.shown->clear();
        QTest::mouseClick(form->dsText(1)->cmdLoad(), Qt::LeftButton);
        QApplication::processEvents();
    };
    const auto toggleLabels = [&] {
        QCheckBox* box = form->dsText(1)->chkLabels();
        box->setFocus();
        QTest::keyClick(box, Qt::Key_Space);
    };

    const Outcome grunfeld = pick(kStatsmodels / "grunfeld/grunfeld.csv");
    EXPECT_EQ(grunfeld.messages, std::vector<std::string>{kGeneralMotors});
    QComboBox* separator = form->dsText(1)->cmbSep();
    separator->setFocus();
    while (separator->currentText() != "Space" && separator->currentIndex() > 0)
        QTest::keyClick(separator, Qt::Key_Up);
    ASSERT_EQ(separator->currentText(), "Space");
    load();
    // Under a decimal comma its commas may be decimal ones: then the labels
    // row is one label.
    EXPECT_EQ(env.shown->texts,
              std::vector<std::string>{QLocale().decimalPoint() == QStringLiteral(",")
                                           ? "The first record has another number of values than there are labels."
                                           : kCommaInLabels});
    EXPECT_EQ(separator->currentText(), "Space");
    EXPECT_FALSE(form->GetDatasSet(1)->IsReady());

    const Outcome jmulti = pick(kStatsmodels / "interest_inflation/E6_jmulti.csv");
    ASSERT_TRUE(jmulti.ready);
    EXPECT_EQ(jmulti.rows, 107);
    toggleLabels();
    load();
    EXPECT_TRUE(env.shown->texts.empty()) << env.shown->texts.front();
    EXPECT_TRUE(form->dsText(1)->chkLabels()->isChecked());
    ASSERT_TRUE(form->GetDatasSet(1)->IsReady());
    EXPECT_EQ(form->GetDatasSet(1)->Rows(), 106);
    EXPECT_EQ(form->GetDatasSet(1)->GetItem(0, 0), 0.0188713);

    const Outcome iris = pick(kSklearn / "iris.csv");
    ASSERT_TRUE(iris.ready);
    toggleLabels();
    load();
    EXPECT_EQ(env.shown->texts, std::vector<std::string>{"Line 1, column 3: \"setosa\" is not a number."});
    EXPECT_FALSE(form->dsText(1)->chkLabels()->isChecked());
    EXPECT_FALSE(form->GetDatasSet(1)->IsReady());
}

}  // namespace

// The shortest text of a double in the fixed form, whatever the locale.
std::string fixedForm(double value)
{
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

// Files that R and old programs write, picked through the training page's
// "..." as a person picks them: the separator and labels the page proposes
// load them with every value Python reads, the last column the dependent
// variable; a file it refuses says which line and column hold what, and the
// page then claims no loaded size.
TEST_F(ShippedDataSets, FilesOfRAndFixedWidthFilesLoadThroughThePages)
{
    const Reading longley = readWithPython(kStatsmodels / "longley/longley.csv", 2, true, folder.path() / "l.txt");
    ASSERT_EQ(longley.records.size(), 16u);
    const auto expectValues = [&](const Outcome& out, std::size_t skip) {
        auto set = form->GetDatasSet(1);
        for (std::int32_t r = 0; r < out.rows; ++r)
            for (std::int32_t c = 0; c + static_cast<std::int32_t>(skip) < out.columns; ++c)
                ASSERT_EQ(set->GetItem(c + static_cast<std::int32_t>(skip), r),
                          longley.records[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)])
                    << "row " << r + 1 << ", column " << c + 1;
    };
    const std::vector<std::string> names = {"Obs", "TOTEMP", "GNPDEFL", "GNP", "UNEMP", "ARMED", "POP", "YEAR"};

    // R's write.csv(longley): its row names first, under the empty name;
    // every name and row name in quotes.
    {
        std::string text = "\"\"";
        for (const auto& name : names) text += ",\"" + name + "\"";
        text += "\n";
        for (std::size_t r = 0; r < longley.records.size(); ++r) {
            text += "\"" + std::to_string(r + 1) + "\"";
            for (const double v : longley.records[r]) text += "," + fixedForm(v);
            text += "\n";
        }
        const fs::path file = folder.path() / "longley-write.csv";
        qlmtest::writeFile(file, text);
        const Outcome out = pick(file);
        qlmtest::screenshot(*form, wiztest::shotName("wizard-r-write-csv"));
        EXPECT_EQ(out.separator, 2);
        EXPECT_TRUE(out.labels);
        EXPECT_TRUE(out.checked) << out.checkMessage;
        ASSERT_TRUE(out.ready) << (out.messages.empty() ? "" : out.messages.front());
        EXPECT_EQ(out.rows, 16);
        EXPECT_EQ(out.columns, 9);
        EXPECT_EQ(out.labelTexts.front(), "");
        EXPECT_EQ(out.labelTexts.back(), "YEAR");
        EXPECT_NE(out.legend.find(" Loaded 9 columns and 16 rows. Decimal separator: point."), std::string::npos)
            << out.legend;
        EXPECT_EQ(form->GetDatasSet(1)->GetItem(0, 15), 16.0);  // the row names, as numbers
        expectValues(out, 1);
        EXPECT_TRUE(form->cmdNav(frmWizard::navFinish)->isEnabled());
    }

    // Row names that are text (write.csv(mtcars)): refused, naming the column.
    {
        const fs::path file = folder.path() / "mtcars.csv";
        qlmtest::writeFile(file, "\"\",\"mpg\",\"cyl\",\"disp\"\n\"Mazda RX4\",21,6,160\n\"Datsun 710\",22.8,4,108\n");
        std::string legendWhileShown = "no box";
        env.shown->whileShown = [&] { legendWhileShown = form->dsBrowser(1)->lblLegend()->text().toStdString(); };
        const Outcome out = pick(file);
        env.shown->whileShown = nullptr;
        EXPECT_EQ(legendWhileShown.find("Loaded"), std::string::npos) << legendWhileShown;
        EXPECT_EQ(out.separator, 2);
        EXPECT_EQ(out.messages,
                  std::vector<std::string>{"Line 2, column 1 (no label): \"Mazda RX4\" is not a number."});
        EXPECT_FALSE(out.ready);
        EXPECT_EQ(out.legend.find("Loaded"), std::string::npos) << out.legend;
        EXPECT_FALSE(form->cmdNav(frmWizard::navFinish)->isEnabled());
    }

    // A missing value late in the file: its line and its column's label,
    // and no loaded size beside the message.
    {
        const fs::path file = folder.path() / "missing.csv";
        qlmtest::writeFile(file, "x,y\n1,2\n3,4\n\n5,6\n7,NA\n9,10\n");
        std::string legendWhileShown = "no box";
        env.shown->whileShown = [&] { legendWhileShown = form->dsBrowser(1)->lblLegend()->text().toStdString(); };
        const Outcome out = pick(file);
        env.shown->whileShown = nullptr;
        // What the page shows beside the message: no size of a load.
        EXPECT_EQ(legendWhileShown.find("Loaded"), std::string::npos) << legendWhileShown;
        qlmtest::screenshot(*form, wiztest::shotName("wizard-missing-value"));
        EXPECT_EQ(out.messages, std::vector<std::string>{"Line 6, column \"y\": \"NA\" is not a number."});
        EXPECT_FALSE(out.ready);
        EXPECT_EQ(out.legend.find("Loaded"), std::string::npos) << out.legend;
        EXPECT_FALSE(form->cmdNav(frmWizard::navFinish)->isEnabled());
        // A record short of a value, after a blank line: its line of the file.
        qlmtest::writeFile(file, "x,y\n1,2\n\n3,4\n5\n");
        EXPECT_EQ(pick(file).messages,
                  std::vector<std::string>{"Line 5 of the file has another number of values than the first record."});
    }

    // longley as a fixed-width export: every field right-aligned in 12
    // characters, the labels too, blanks before the first.
    {
        std::string text;
        for (const auto& name : names) text += std::string(12 - name.size(), ' ') + name;
        text += "\n";
        for (const auto& record : longley.records) {
            for (const double v : record) {
                const std::string value = fixedForm(v);
                text += std::string(12 - value.size(), ' ') + value;
            }
            text += "  \n";
        }
        const fs::path file = folder.path() / "longley.dat";
        qlmtest::writeFile(file, text);
        const Outcome out = pick(file);
        qlmtest::screenshot(*form, wiztest::shotName("wizard-fixed-width"));
        EXPECT_EQ(out.separator, 0);
        EXPECT_TRUE(out.labels);
        EXPECT_TRUE(out.checked) << out.checkMessage;
        ASSERT_TRUE(out.ready) << (out.messages.empty() ? "" : out.messages.front());
        EXPECT_EQ(out.rows, 16);
        EXPECT_EQ(out.columns, 8);
        EXPECT_EQ(out.labelTexts, names);
        expectValues(out, 0);
        EXPECT_TRUE(form->cmdNav(frmWizard::navFinish)->isEnabled());
    }
}
