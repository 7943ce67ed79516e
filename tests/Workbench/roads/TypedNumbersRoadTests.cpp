// Decimals as a person types them in their own locale (CTest runs this
// program once more under de_DE.UTF-8, where "-0,5" is typed): File > New
// from a data file, the constants' bounds, the 0/1 rounding threshold of a
// classification run and the selection range typed into the Settings view,
// Evolve, the Results view, the model's C code compiled and run against the
// engine's outputs, Save, start again, Evolve again. The run keeps what was
// typed in the fixed form ("-0.5"), which is what the engine and the code
// read. And a run saved before that form with a comma-typed bound opens and
// evolves.

#include "WorkbenchFixture.h"

#include "EngineOutputs.h"
#include "LanguageRunners.h"
#include "TAL4BaseControl/code/ctlCode.h"
#include "TAL4BaseControl/navigator/Workspace.h"
#include "TAL4BaseControl/run/ctlRun.h"
#include "TAL4BaseControl/settings/ctlSettings.h"
#include "TAL4BaseControl/shared/RunHelper.h"
#include "TAL4objs/Models.h"
#include "TAL4objs/Run.h"
#include "TALInterfaces/DataSet.h"
#include "qlm/NumberForm.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTextBrowser>

#include <sqlite3.h>

#include <cmath>
#include <fstream>

namespace wb {
namespace {

// A number as the user types it: "." stands for the locale's separator.
QString typed(const char* text) { return QString::fromStdString(qlmtest::local(text)); }

void typeInto(QLineEdit* edit, const QString& text)
{
    edit->setFocus();
    edit->selectAll();
    QTest::keyClicks(edit, text);
    QTest::keyClick(edit, Qt::Key_Tab);
}

void choose(QComboBox* box, const QString& text)
{
    const int at = box->findText(text);
    ASSERT_GE(at, 0) << text.toStdString();
    box->setFocus();
    while (box->currentIndex() < at) QTest::keyClick(box, Qt::Key_Down);
    while (box->currentIndex() > at) QTest::keyClick(box, Qt::Key_Up);
}

// The data file: two inputs and the target, 60 records with decimals, as
// programs write it ("," between the values, "." decimals) or as the user's
// own spreadsheet does (";" between them, the locale's decimals).
struct Form {
    const char* name;
    bool usersOwn;
};

std::string dataFile(const fs::path& folder, bool classification, bool usersOwn)
{
    const std::string separator = usersOwn ? ";" : ",";
    const auto number = [&](double v) {
        std::string text = qlm::number::toText(v);
        return usersOwn ? qlmtest::local(text) : text;
    };
    std::string text = "x1" + separator + "x2" + separator + "y\n";
    for (int i = 0; i < 60; ++i) {
        const double x1 = 0.25 * (i % 8) + 0.125, x2 = 1.5 - 0.05 * i;
        const double y = classification ? (x1 + x2 > 1.2 ? 1.0 : 0.0) : x1 * x2 + 0.5;
        text += number(x1) + separator + number(x2) + separator + number(y) + "\n";
    }
    const fs::path path = folder / (std::string(classification ? "classes" : "values") + (usersOwn ? "-own" : "") + ".csv");
    std::ofstream(path, std::ios::binary) << text;
    return path.string();
}

class TypedNumbersRoad : public Workbench, public ::testing::WithParamInterface<Form> {
protected:
    std::shared_ptr<TAL4BaseControl::ctlSettings> settingsView(const std::shared_ptr<TAL4objs::Run>& run)
    {
        chooseMenu(1032);
        return std::dynamic_pointer_cast<TAL4BaseControl::ctlSettings>(workspaceOf(run)->panel("Settings"));
    }
    // A picture's name: the data file's form, the user's locale and the step.
    std::string shot(const std::string& step) const
    {
        return shotName("typed-" + std::string(GetParam().name) + "-" + QLocale::system().name().toStdString() + "-" + step);
    }
    // The value as the run keeps it (the run-parameter helpers would read a
    // comma-typed text as its number).
    std::string stored(const std::shared_ptr<TAL4objs::Run>& run, const std::string& key)
    {
        return run->Parameters()->GetValue(key).Value.toText();
    }
    std::string shown() const
    {
        std::string out;
        for (const auto& box : prompt_->shown) out += box.text + "\n";
        return out;
    }
    // Evolves from the Run view; whether it gave models without a message.
    void evolve(const std::shared_ptr<TAL4objs::Run>& run, const std::string& step)
    {
        prompt_->shown.clear();
        ASSERT_NE(evolveFromRunPanel(run, "20"), nullptr);
        EXPECT_TRUE(prompt_->shown.empty()) << step << ": " << shown();
        ASSERT_TRUE(run->HasModels()) << step;
        qlmtest::screenshot(*main().window(), shot(step));
    }
    // The Model view's C code, saved and compiled, gives the engine's outputs
    // on every training record.
    void codeGivesTheEnginesOutputs(const std::shared_ptr<TAL4objs::Run>& run, const std::string& step)
    {
        chooseMenu(1091);
        auto code = std::dynamic_pointer_cast<TAL4BaseControl::ctlCode>(workspaceOf(run)->panel("Model"));
        ASSERT_NE(code, nullptr);
        auto& w = *code->panel();
        choose(w.cmbLang, QStringLiteral("C"));
        QApplication::processEvents();
        qlmtest::screenshot(*main().window(), shot(step + "-code"));
        const std::string target = (docs_ / (step + ".c")).string();
        TAL4BaseControl::ctlCode::setSaveDialog([&](QWidget*, const std::string&, const std::string&) { return target; });
        QTest::mouseClick(w.cmdSaveCode, Qt::LeftButton);
        TAL4BaseControl::ctlCode::setSaveDialog(nullptr);
        ASSERT_TRUE(fs::exists(target));
        codegentest::Batch batch;
        auto set = qlm::query<TALInterfaces::IDataSet>(run->GetDataSet(1));
        ASSERT_TRUE(set);
        batch.columns = set->TerminalCount();
        for (std::int32_t r = 0; r < set->Rows(); ++r)
            for (std::int32_t c = 0; c < batch.columns; ++c) batch.grid.push_back(set->GetItem(c, r));
        batch.programs = {qlmtest::readFile(target)};
        const std::vector<double> expected = qlmtest::engineOutputs(run);
        ASSERT_EQ(expected.size(), batch.rows());
        const fs::path folder = docs_ / ("compiled-" + step);
        fs::create_directories(folder);
        std::string error;
        const codegentest::Outputs got = codegentest::runC(batch, folder.string(), error);
        ASSERT_EQ(got.size(), 1u) << error << "\n" << batch.programs[0];
        ASSERT_EQ(got[0].size(), expected.size());
        std::size_t first = expected.size();
        for (std::size_t r = 0; r < expected.size() && first == expected.size(); ++r)
            if (!(std::fabs(got[0][r] - expected[r]) <= 1e-9 * std::max(1.0, std::fabs(expected[r])))) first = r;
        EXPECT_EQ(first, expected.size()) << "record " << first + 1 << " gives "
                                          << (first < got[0].size() ? got[0][first] : 0.0) << ", the engine "
                                          << (first < expected.size() ? expected[first] : 0.0) << "\n"
                                          << batch.programs[0];
    }
};

// A classification run: the random constants between "-0,5" and "1,5"
// (floating point) and the rounding threshold "0,4".
TEST_P(TypedNumbersRoad, AClassificationRunWithTypedBoundsAndThreshold)
{
    start();
    main().window()->resize(1366, 768);
    const std::string path = (docs_ / "Classes.evx").string();
    const auto messages = newRunThroughWizard("Classes", 1, {dataFile(docs_, true, GetParam().usersOwn)}, path, "");
    ASSERT_TRUE(messages.empty()) << messages.front();
    auto run = onlyRun();
    ASSERT_NE(run, nullptr);
    ASSERT_EQ(run->ProblemCategory(), 1);
    ASSERT_EQ(qlm::query<TALInterfaces::IDataSet>(run->GetDataSet(1))->Rows(), 60);

    auto settings = settingsView(run);
    ASSERT_NE(settings, nullptr);
    auto& w = *settings->panel();
    w.tcSettings->setCurrentIndex(3);
    if (!w.chkUseNCs->isChecked()) QTest::mouseClick(w.chkUseNCs, Qt::LeftButton, {}, QPoint(6, w.chkUseNCs->height() / 2));
    ASSERT_TRUE(w.chkUseNCs->isChecked());
    choose(w.cmbNCType, QStringLiteral("Floating-Point"));
    typeInto(w.txtNCVals[0], typed("-0.5"));
    typeInto(w.txtNCVals[1], typed("1.5"));
    EXPECT_EQ(w.txtNCVals[0]->text(), typed("-0.5"));
    EXPECT_EQ(w.txtNCVals[1]->text(), typed("1.5"));
    qlmtest::screenshot(*main().window(), shot("constants"));
    w.tcSettings->setCurrentIndex(1);
    typeInto(w.txtOpVals[9], typed("0.4"));
    EXPECT_EQ(w.txtOpVals[9]->text(), typed("0.4"));
    qlmtest::screenshot(*main().window(), shot("threshold"));
    EXPECT_EQ(stored(run, "set_ncs#NClbound"), "-0.5");
    EXPECT_EQ(stored(run, "set_ncs#NCubound"), "1.5");
    EXPECT_EQ(stored(run, "set_ff#Threshold"), "0.4");

    evolve(run, "evolved");
    chooseMenu(1042);
    EXPECT_EQ(workspaceOf(run)->ActivePanel()->FeatureName(), "Results");
    qlmtest::screenshot(*main().window(), shot("results"));
    codeGivesTheEnginesOutputs(run, "classes");

    chooseMenu(57603);  // Save
    EXPECT_FALSE(run->IsDirty());
    const auto again = restartWith(path);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(stored(again, "set_ncs#NClbound"), "-0.5");
    EXPECT_EQ(stored(again, "set_ff#Threshold"), "0.4");
    auto reopened = settingsView(again);
    ASSERT_NE(reopened, nullptr);
    EXPECT_EQ(reopened->panel()->txtNCVals[0]->text(), typed("-0.5")) << "shown in the user's form";
    EXPECT_EQ(reopened->panel()->txtOpVals[9]->text(), typed("0.4"));
    const auto models = again->RunModels()->count();
    evolve(again, "again");
    EXPECT_GE(again->RunModels()->count(), models);
}

// A function-finding run whose fitness has a selection range: "12,5" as the
// range and "0,01" as its precision.
TEST_P(TypedNumbersRoad, AFunctionFindingRunWithATypedSelectionRange)
{
    start();
    main().window()->resize(1366, 768);
    const std::string path = (docs_ / "Values.evx").string();
    const auto messages = newRunThroughWizard("Values", 0, {dataFile(docs_, false, GetParam().usersOwn)}, path, "");
    ASSERT_TRUE(messages.empty()) << messages.front();
    auto run = onlyRun();
    ASSERT_NE(run, nullptr);

    auto settings = settingsView(run);
    ASSERT_NE(settings, nullptr);
    auto& w = *settings->panel();
    w.tcSettings->setCurrentIndex(1);
    choose(w.cmbErrorType, QStringLiteral("Relative with SR"));
    typeInto(w.txtOpVals[7], typed("12.5"));
    typeInto(w.txtOpVals[8], typed("0.01"));
    EXPECT_EQ(w.txtOpVals[7]->text(), typed("12.5"));
    qlmtest::screenshot(*main().window(), shot("range"));
    EXPECT_EQ(stored(run, "set_ff#SelectionRange"), "12.5");
    EXPECT_EQ(stored(run, "set_ff#Precision"), "0.01");

    evolve(run, "range-evolved");
    chooseMenu(1042);
    EXPECT_EQ(workspaceOf(run)->ActivePanel()->FeatureName(), "Results");
    codeGivesTheEnginesOutputs(run, "values");

    chooseMenu(57603);
    const auto again = restartWith(path);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(stored(again, "set_ff#SelectionRange"), "12.5");
    evolve(again, "range-again");
}

INSTANTIATE_TEST_SUITE_P(Files, TypedNumbersRoad,
                         ::testing::Values(Form{"points", false}, Form{"own", true}),
                         [](const ::testing::TestParamInfo<Form>& p) { return std::string(p.param.name); });

// A run saved by the version before the fixed form, with the lower bound
// typed under a decimal comma and kept as typed: it opens, evolves, and its
// next save writes the bound in the fixed form.
class OlderTypedRun : public Workbench {};

TEST_F(OlderTypedRun, ARunSavedWithACommaTypedBoundOpensAndEvolves)
{
    const std::string path = sampleRun("Bounds.evx", "Kepler.evx");
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    const char* sql =
        "UPDATE RunParameters SET longtextvalue = '1' WHERE namespace = 'set_ncs' AND element = 'NCuse';"
        "UPDATE RunParameters SET intvalue = 1 WHERE namespace = 'set_ncs' AND element = 'NCtype';"
        "UPDATE RunParameters SET floatvalue = -1, longtextvalue = '-0,5' WHERE namespace = 'set_ncs' AND element = 'NClbound';"
        "UPDATE RunParameters SET floatvalue = '1,5' WHERE namespace = 'set_ncs' AND element = 'NCubound';";
    char* error = nullptr;
    ASSERT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
    sqlite3_close(db);

    start(path);
    auto run = onlyRun();
    ASSERT_NE(run, nullptr) << "the run opens";
    EXPECT_EQ(TAL4BaseControl::RunHelper::GetRunParameter("set_ncs#NClbound", *run, qlm::Variant()).toDouble(), -0.5);
    prompt_->shown.clear();
    ASSERT_NE(evolveFromRunPanel(run, "10"), nullptr);
    EXPECT_TRUE(prompt_->shown.empty()) << prompt_->shown.front().text;
    ASSERT_TRUE(run->HasModels());
    chooseMenu(57603);  // Save
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    sqlite3_stmt* st = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db,
                                 "SELECT typeof(floatvalue) || ' ' || floatvalue || ' ' || longtextvalue FROM RunParameters "
                                 "WHERE namespace = 'set_ncs' AND element IN ('NClbound', 'NCubound') ORDER BY element;",
                                 -1, &st, nullptr),
              SQLITE_OK);
    std::vector<std::string> rows;
    while (sqlite3_step(st) == SQLITE_ROW) rows.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
    sqlite3_finalize(st);
    sqlite3_close(db);
    EXPECT_EQ(rows, (std::vector<std::string>{"real -0.5 --", "real 1.5 --"}));
}

}  // namespace
}  // namespace wb
