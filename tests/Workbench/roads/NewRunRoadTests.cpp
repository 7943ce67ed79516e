// A new run as a person makes it: File > New, the wizard's pages (run name,
// category, the training data picked in the text selector), Finish, Save
// As into the documents folder; the workspace opens the run, the engine
// evolves it to its stop condition, and after closing and starting again
// the models come back. A function-finding run on binary data gets the
// correlation-coefficient fitness.

#include "WorkbenchFixture.h"

#include "DataParts/DataSelector.h"
#include "TAL4BaseControl/navigator/Workspace.h"
#include "TAL4BaseControl/run/ctlRun.h"
#include "TAL4RunWiz/frmWizard.h"
#include "TAL4objs/Models.h"
#include "TAL4objs/Run.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <fstream>
#include <sstream>

namespace wb {
namespace {

using TAL4RunWiz::frmWizard;

// statsmodels' longley: the six regressors and TOTEMP, with a labels row.
std::string longleyFile(const fs::path& folder)
{
    std::ifstream in("/usr/lib/python3/dist-packages/statsmodels/datasets/longley/longley.csv");
    std::string text, line;
    while (std::getline(in, line)) {
        std::vector<std::string> cells;
        std::stringstream fields(line);
        for (std::string cell; std::getline(fields, cell, ',');) {
            if (cell.size() >= 2 && cell.front() == '"') cell = cell.substr(1, cell.size() - 2);
            cells.push_back(cell);
        }
        text += cells[2] + "," + cells[3] + "," + cells[4] + "," + cells[5] + "," + cells[6] + "," + cells[7] + "," +
                cells[1] + "\n";
    }
    const fs::path path = folder / "longley.csv";
    std::ofstream(path) << text;
    return path.string();
}

// scikit-learn's breast cancer: radius, texture, perimeter and the class 0/1.
std::string breastCancerFile(const fs::path& folder)
{
    std::ifstream in("/usr/lib/python3/dist-packages/sklearn/datasets/data/breast_cancer.csv");
    std::string text = "radius,texture,perimeter,benign\n", line;
    std::getline(in, line);
    while (std::getline(in, line)) {
        std::vector<std::string> cells;
        std::stringstream fields(line);
        for (std::string cell; std::getline(fields, cell, ',');) cells.push_back(cell);
        text += cells[0] + "," + cells[1] + "," + cells[2] + "," + cells[30] + "\n";
    }
    const fs::path path = folder / "cancer.csv";
    std::ofstream(path) << text;
    return path.string();
}

class NewRunRoad : public Workbench {
protected:
    std::string errorLog() const
    {
        std::ifstream in(state_ / "ErrorLog.txt");
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    // File > New through the wizard, a function-finding run of one file.
    void newRun(const std::string& name, const std::string& data, const std::string& target, const std::string& shots)
    {
        const auto messages = newRunThroughWizard(name, 0, {data}, target, shots);
        EXPECT_TRUE(messages.empty()) << messages.front();
    }
};

TEST_F(NewRunRoad, FileNewTheWizardSaveAsEvolveAndReopen)
{
    start();
    const std::string data = longleyFile(docs_);
    const std::string path = (docs_ / "Longley.evx").string();
    newRun("Longley", data, path, "newrun-wizard");
    ASSERT_TRUE(prompt_->shown.empty()) << prompt_->shown.front().text << errorLog();
    ASSERT_TRUE(fs::exists(path));
    auto run = onlyRun();
    ASSERT_NE(run, nullptr) << "the workspace opened the new run";
    EXPECT_EQ(run->Name(), "Longley");
    EXPECT_EQ(run->ProblemCategory(), 0);
    auto training = qlm::query<TALInterfaces::IDataSet>(run->GetDataSet(1));
    ASSERT_TRUE(training);
    EXPECT_EQ(training->Rows(), 16);
    EXPECT_EQ(training->GetLabel(6), "TOTEMP");
    EXPECT_TRUE(workingFiles().size() <= 1u) << "only the open run's working copy";
    qlmtest::screenshot(*main().window(), shotName("newrun-opened"));

    // Evolve for 50 generations from the Run panel.
    auto runner = evolveFromRunPanel(run, "50");
    ASSERT_NE(runner, nullptr);
    ASSERT_TRUE(run->HasModels()) << (prompt_->shown.empty() ? "" : prompt_->shown.front().text);
    EXPECT_EQ(runner->controller().charts.best.size(), 51u);
    const auto models = run->RunModels()->count();
    qlmtest::screenshot(*main().window(), shotName("newrun-evolved"));

    chooseMenu(57603);  // Save
    chooseMenu(57602);  // Close
    EXPECT_TRUE(prompt_->shown.empty()) << prompt_->shown.front().text;
    const auto again = restartWith(path);
    ASSERT_TRUE(again && again->HasModels()) << "the models come back after a restart";
    EXPECT_EQ(again->RunModels()->count(), models);
}

TEST_F(NewRunRoad, ABinaryFunctionFindingRunGetsTheCorrelationFitness)
{
    start();
    const std::string path = (docs_ / "Cancer.evx").string();
    newRun("Breast cancer", breastCancerFile(docs_), path, "");
    ASSERT_TRUE(prompt_->shown.empty()) << prompt_->shown.front().text;
    auto run = onlyRun();
    ASSERT_NE(run, nullptr);
    EXPECT_EQ(run->ErrorType(), 26);
    EXPECT_EQ(qlm::query<TALInterfaces::IDataSet>(run->GetDataSet(1))->Rows(), 569);
}

TEST_F(NewRunRoad, CancellingTheWizardMakesNoRun)
{
    start();
    whenModalShows([&](QWidget& modal) {
        auto* form = qobject_cast<frmWizard*>(&modal);
        ASSERT_NE(form, nullptr);
        QTest::mouseClick(form->cmdNav(frmWizard::navCancel), Qt::LeftButton);
    });
    chooseMenu(57600);
    QApplication::processEvents();
    EXPECT_EQ(main().documents().Documents().Count(), 0);
    EXPECT_TRUE(workingFiles().empty());
}

}  // namespace
}  // namespace wb
