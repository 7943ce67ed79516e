// The road on to scoring: evolve the sample from the Run panel, then
// View > Scoring scores a text file of new distances with the current model
// and writes one line per record.

#include "WorkbenchFixture.h"

#include "DataParts/DataSelector.h"
#include "GridControl/RecordGrid.h"
#include "TAL4BaseControl/navigator/Workspace.h"
#include "TAL4BaseControl/scoring/ctlScoring.h"
#include "TAL4objs/Run.h"
#include "qlm/NumberForm.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

#include <cmath>
#include <fstream>
#include <sstream>

namespace wb {
namespace {

class RoadScoring : public Workbench {};

TEST_F(RoadScoring, TheEvolvedModelScoresNewRecords)
{
    start(sampleRun());
    auto run = onlyRun();
    ASSERT_NE(run, nullptr);
    ASSERT_NE(evolveFromRunPanel(run, "60"), nullptr);
    ASSERT_TRUE(run->HasModels());

    chooseMenu(1046);  // View > Scoring
    auto base = workspaceOf(run);
    ASSERT_NE(base, nullptr);
    EXPECT_EQ(base->ActivePanel()->FeatureName(), "Scoring");
    auto scoring = std::dynamic_pointer_cast<TAL4BaseControl::ctlScoring>(base->panel("Scoring"));
    ASSERT_NE(scoring, nullptr) << "the Scoring view hosts the scoring panel";
    auto* w = scoring->panel();
    ASSERT_TRUE(w->isVisible());

    // The distances of four bodies the sample never saw, one a line.
    const std::string input = (docs_ / "distances.txt").string();
    const std::string output = (docs_ / "periods.txt").string();
    std::ofstream(input, std::ios::binary) << "0.5\n2\n9.5\n40\n";
    QTest::mouseClick(w->tcMain->tabBar(), Qt::LeftButton, {}, w->tcMain->tabBar()->tabRect(1).center());
    ASSERT_EQ(w->tcMain->currentIndex(), 1);
    w->dsText->setFileChooser([input](QWidget*) { return QString::fromStdString(input); });
    QTest::mouseClick(w->dsText->cmdGetDbPath(), Qt::LeftButton);
    scoring->setFileChooser([output](QWidget*) { return output; });
    QTest::mouseClick(w->cmdFileOutput, Qt::LeftButton);
    ASSERT_TRUE(w->cmdStart->isEnabled());
    QTest::mouseClick(w->cmdStart, Qt::LeftButton);

    std::ifstream in(output, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    std::vector<std::string> lines;
    for (std::string l; std::getline(text, l);) lines.push_back(l.substr(0, l.size() - 1));
    ASSERT_EQ(lines.size(), 4u) << text.str();
    // Kepler's third law: the period is about the distance to the power 1.5.
    const double distances[] = {0.5, 2, 9.5, 40};
    for (std::size_t i = 0; i < 4; ++i) {
        const auto space = lines[i].find(' ');
        ASSERT_NE(space, std::string::npos) << lines[i];
        const auto period = qlm::number::parse(lines[i].substr(space + 1));
        ASSERT_TRUE(period) << lines[i];
        EXPECT_NEAR(*period / std::pow(distances[i], 1.5), 1.0, 0.05) << lines[i];
    }
    EXPECT_EQ(w->txtLegend->text().toStdString(), "Showing 4 records; 4 evaluated and saved to file.");
    EXPECT_TRUE(w->cmdStart->isEnabled());
    qlmtest::screenshot(*main().window(), shotName("road-scoring"));
}

}  // namespace
}  // namespace wb
