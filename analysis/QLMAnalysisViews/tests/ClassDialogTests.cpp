// The class re-coding dialog, driven through its buttons and keys over real
// run files, and through the analysis control as the navigator calls it.

#include "QLMAnalysisViews/LogisticRegression.h"
#include "QLMAnalysisViews/frmClassRepresentation.h"
#include "RunFixtures.h"
#include "ViewsFixtures.h"
#include "TAL4Utilities/Prompt.h"
#include "qlm/Component.h"
#include "qlmtest/TestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QAbstractButton>
#include <QLabel>
#include <QLocale>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

#include <functional>

using namespace QLMAnalysisViews;
using namespace analysis_test;

namespace {

// Ten records of classes 0 and 1, with a testing set when given.
qlm::RunFixture classesRun(const std::vector<double>& training, const std::optional<std::vector<double>>& testing)
{
    // The third value of each record is its class. The first counts up from 1 so that the records
    // differ, and the second is constant: the third entry of kTraining gives {3, 2, 1}.
    qlm::RunFixture::Rows rows;
    for (std::size_t i = 0; i < training.size(); ++i) rows.push_back({1.0 + static_cast<double>(i), 2.0, training[i]});
    auto fixture = logisticRun(rows);
    // The testing rows and the switch that turns them on are set together. With std::nullopt
    // neither is touched, and the run has only its training set.
    if (testing) {
        qlm::RunFixture::Rows test;
        for (double t : *testing) test.push_back({3.0, 4.0, t});
        fixture.set("data#UseTestSet", 1).testingSet(test);
    }
    return fixture;
}

// Five records of each class, in mixed order. Tests compare against this both to prove that
// nothing was written and to work out the re-coded value record by record, so a change here must
// keep to the values 0 and 1.
const std::vector<double> kTraining = {0, 1, 1, 0, 1, 0, 0, 1, 1, 0};

// Replaces the message display with a recorder, so that a message neither blocks a test nor goes
// unseen: tests count and read what was shown.
class ClassDialog : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A new recorder for each test, installed before any dialog exists, so shown starts empty.
        messages = std::make_shared<viewstest::Messages>();
        TAL4Utilities::setMessageDisplay(messages);
    }
    // The display is set through a free function and would outlast the fixture, so it is taken
    // back here.
    void TearDown() override { TAL4Utilities::setMessageDisplay(nullptr); }

    // A click on the option's caption, where a person clicks.
    static void click(QAbstractButton* option)
    {
        // Radio buttons and check boxes react only over their indicator and caption. The centre of
        // a wide one can lie beyond its text, so the click lands 10 pixels from the left edge, at
        // half height.
        QTest::mouseClick(option, Qt::LeftButton, {}, QPoint(10, option->height() / 2));
    }
    static void typeInto(QLineEdit* box, const QString& text)
    {
        // Goes through real key events rather than setText, so the dialog's key filter takes part.
        // The old text is deleted by its own key press because keyClicks sends nothing for an
        // empty text; typing "" therefore still leaves the box empty.
        box->setFocus();
        box->selectAll();
        QTest::keyClick(box, Qt::Key_Backspace);
        QTest::keyClicks(box, text);
    }

    std::shared_ptr<viewstest::Messages> messages;
};

}  // namespace

TEST_F(ClassDialog, OpensOnTheTrainingClassesWithOtherEncodingsChosen)
{
    // The testing set holds class 1 only, so the [1, 2] expected below can only come from the
    // training set.
    AnalysisRun run(classesRun({1, 2, 2, 1}, std::vector<double>{1, 1}), modelD0());
    frmClassRepresentation dialog;
    // The second argument goes with the testing set: these tests pass true when the run has one
    // and false when it has none.
    dialog.Init(run.path(), true);
    dialog.show();
    QApplication::processEvents();
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral(" Class Encoding"));
    EXPECT_EQ(dialog.lblCurrent()->text(), QStringLiteral("Current Encoding: [1, 2]"));
    EXPECT_EQ(dialog.txtMin()->text(), QStringLiteral("1"));
    EXPECT_EQ(dialog.txtMax()->text(), QStringLiteral("2"));
    EXPECT_EQ(dialog.txtNewMin()->text(), QStringLiteral("1"));
    EXPECT_EQ(dialog.txtNewMax()->text(), QStringLiteral("2"));
    EXPECT_TRUE(dialog.txtMin()->isReadOnly());
    EXPECT_TRUE(dialog.optEncoding(1)->isChecked());
    EXPECT_TRUE(dialog.txtNewMin()->isEnabled());
    for (int i = 0; i < 10; ++i) EXPECT_FALSE(dialog.optClasses(i)->isEnabled()) << i;
    EXPECT_TRUE(dialog.OKButton()->isEnabled());
    EXPECT_TRUE(dialog.OKButton()->isDefault());
    qlmtest::screenshot(dialog, "class_dialog_other_encodings");

    // "Default" enables the presets and fills the disabled boxes from them.
    click(dialog.optEncoding(0));
    EXPECT_FALSE(dialog.txtNewMin()->isEnabled());
    // Row i holds the texts expected after choosing optClasses(i): five ranges symmetric about
    // zero, then five that start at 0.
    const char* expected[10][2] = {{"-1", "1"},   {"-10", "10"}, {"-100", "100"}, {"-1000", "1000"},
                                   {"-10000", "10000"}, {"0", "1"}, {"0", "10"}, {"0", "100"},
                                   {"0", "1000"}, {"0", "10000"}};
    for (int i = 0; i < 10; ++i) {
        // A click on a disabled button does nothing, and the comparisons below would then read the
        // values of the preset before.
        ASSERT_TRUE(dialog.optClasses(i)->isEnabled());
        click(dialog.optClasses(i));
        EXPECT_EQ(dialog.txtNewMin()->text().toStdString(), expected[i][0]) << i;
        EXPECT_EQ(dialog.txtNewMax()->text().toStdString(), expected[i][1]) << i;
    }
    // Leaves -100 and 100 in the boxes, which differ from the opening 1 and 2 and from the loop's
    // last preset, 0 and 10000. The checks after the switch back can thus tell kept values from
    // reset ones.
    click(dialog.optClasses(2));
    qlmtest::screenshot(dialog, "class_dialog_default_presets");
    // Back to "Other Encodings": the boxes keep the preset's values.
    click(dialog.optEncoding(1));
    EXPECT_EQ(dialog.txtNewMin()->text(), QStringLiteral("-100"));
    EXPECT_EQ(dialog.txtNewMax()->text(), QStringLiteral("100"));
    EXPECT_EQ(dialog.MinValue(), -100);
    EXPECT_EQ(dialog.MaxValue(), 100);
}

TEST_F(ClassDialog, ThePresetChosenUnderDefaultRecodesBothSets)
{
    AnalysisRun run(classesRun(kTraining, std::vector<double>{1, 0, 1}), modelD0());
    frmClassRepresentation dialog;
    dialog.Init(run.path(), true);
    dialog.show();
    // This has to come first, since the presets stay disabled until it is chosen.
    click(dialog.optEncoding(0));
    click(dialog.optClasses(1));  // [-10, 10]
    // The key goes to the dialog itself, not to a button, so this also covers OK being the default
    // button.
    QTest::keyClick(&dialog, Qt::Key_Return);
    EXPECT_TRUE(dialog.OKPressed());
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_TRUE(messages->shown.empty());
    EXPECT_EQ(targetValues(run.path(), "TestingSet"), (std::vector<double>{10, -10, 10}));
    const auto training = targetValues(run.path(), "TrainingSet");
    for (std::size_t i = 0; i < training.size(); ++i) EXPECT_EQ(training[i], kTraining[i] == 0 ? -10 : 10) << i;
}

TEST_F(ClassDialog, InvalidValuesAreToldAndTheDialogStaysOpen)
{
    // One run serves all the cases. That works because a refused entry writes nothing, which the
    // last line of the test confirms.
    AnalysisRun run(classesRun(kTraining, std::nullopt), modelD0());
    struct Case {
        const char* low;
        const char* high;
        const char* message;
        // The box expected to hold the focus after the message, or null where the case makes no
        // claim about it.
        QLineEdit* (frmClassRepresentation::*focus)() const;
    };
    // The cases keep only c_str() pointers into this string, so it must outlive them.
    const std::string order = "The number for encoding class \"0\" must be smaller than the number for class \"1\".";
    const std::vector<Case> cases = {
        {"", "1", "The value for encoding class \"0\" must be numeric.", &frmClassRepresentation::txtNewMin},
        {"0", "+", "The value for encoding class \"1\" must be numeric.", &frmClassRepresentation::txtNewMax},
        {"5", "5", order.c_str(), nullptr},
        {"6", "2", order.c_str(), nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        frmClassRepresentation dialog;
        dialog.Init(run.path(), false);
        dialog.show();
        typeInto(dialog.txtNewMin(), QString::fromUtf8(c.low));
        typeInto(dialog.txtNewMax(), QString::fromUtf8(c.high));
        // The recorder is shared by all the cases, so it is emptied to make the count below cover
        // this click alone.
        messages->shown.clear();
        QTest::mouseClick(dialog.OKButton(), Qt::LeftButton);
        ASSERT_EQ(messages->shown.size(), 1u);
        EXPECT_EQ(messages->shown[0], c.message);
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_FALSE(dialog.OKPressed());
        if (c.focus) {
            // Typing ended in txtNewMax, so in the first case finding txtNewMin here shows that
            // the dialog moved the focus to the faulty entry.
            EXPECT_EQ(dialog.focusWidget(), (dialog.*c.focus)());
        }
    }
    EXPECT_EQ(targetValues(run.path(), "TrainingSet"), kTraining);
}

TEST_F(ClassDialog, TheKeyFilterKeepsNumbersOnly)
{
    AnalysisRun run(classesRun(kTraining, std::nullopt), modelD0());
    frmClassRepresentation dialog;
    dialog.Init(run.path(), false);
    dialog.show();
    // With a point as decimal sign, x, a and % are dropped and "-12.5E+3" remains. Under a locale
    // with another decimal sign the point is dropped too, leaving "-125E+3". Signs and the
    // exponent letter survive in both.
    typeInto(dialog.txtNewMax(), QStringLiteral("-1x2.a5E+3%"));
    const QString point = QLocale::system().decimalPoint();
    const QString expected = point == QStringLiteral(".") ? QStringLiteral("-12.5E+3") : QStringLiteral("-125E+3");
    EXPECT_EQ(dialog.txtNewMax()->text(), expected);
}

TEST_F(ClassDialog, InvertSwapsTheClassesOfBothSetsAndAOneClassTestingSetKeepsItsClass)
{
    AnalysisRun run(classesRun(kTraining, std::vector<double>{1, 1, 1}), modelD0());
    frmClassRepresentation dialog;
    dialog.Init(run.path(), true);
    dialog.show();
    click(dialog.chkInvert());
    typeInto(dialog.txtNewMin(), QStringLiteral("1"));
    typeInto(dialog.txtNewMax(), QStringLiteral("2"));
    QTest::mouseClick(dialog.OKButton(), Qt::LeftButton);
    // The recorded message is added to the failure text; the test for empty keeps it from indexing
    // a vector without elements.
    ASSERT_TRUE(dialog.OKPressed()) << (messages->shown.empty() ? "" : messages->shown[0]);
    // Class "1" of the testing set becomes class "0" (1), not the new
    // minimum as a set of its own would have it.
    EXPECT_EQ(targetValues(run.path(), "TestingSet"), (std::vector<double>{1, 1, 1}));
    const auto training = targetValues(run.path(), "TrainingSet");
    // Inverted, the old class 0 takes the higher new number and the old class 1 the lower: 0
    // becomes 2 and 1 stays 1.
    for (std::size_t i = 0; i < training.size(); ++i) EXPECT_EQ(training[i], kTraining[i] == 0 ? 2 : 1) << i;
}

TEST_F(ClassDialog, AFailedRecodingIsToldChangesNeitherSetAndLeavesOKPressedFalse)
{
    // The testing set holds a value that is neither class of the training set.
    AnalysisRun run(classesRun(kTraining, std::vector<double>{0, 1, 3}), modelD0());
    frmClassRepresentation dialog;
    dialog.Init(run.path(), true);
    dialog.show();
    typeInto(dialog.txtNewMin(), QStringLiteral("1"));
    typeInto(dialog.txtNewMax(), QStringLiteral("2"));
    QTest::mouseClick(dialog.OKButton(), Qt::LeftButton);
    ASSERT_EQ(messages->shown.size(), 1u);
    EXPECT_NE(messages->shown[0].find("could not be re-coded"), std::string::npos) << messages->shown[0];
    EXPECT_FALSE(dialog.OKPressed());
    EXPECT_TRUE(dialog.isVisible());
    // After a failure both buttons must stay usable, so that the user can try other values or
    // leave.
    EXPECT_TRUE(dialog.OKButton()->isEnabled());
    EXPECT_TRUE(dialog.CancelButton()->isEnabled());
    // The value 3 is in the testing set only, yet the training set must keep its old classes too:
    // both sets are re-coded or neither is.
    EXPECT_EQ(targetValues(run.path(), "TrainingSet"), kTraining);
    EXPECT_EQ(targetValues(run.path(), "TestingSet"), (std::vector<double>{0, 1, 3}));
    QTest::mouseClick(dialog.CancelButton(), Qt::LeftButton);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_FALSE(dialog.OKPressed());
}

TEST_F(ClassDialog, ClassesThatCannotBeReadAreShownAndOKStaysDisabled)
{
    // Gives a path in a fresh directory where no file is created, so reading it fails.
    qlmtest::TempDir dir;
    AnalysisRun oneClass(classesRun({1, 1, 1}, std::nullopt), modelD0());
    struct Case {
        std::string path;
        QString label;
    };
    const std::vector<Case> cases = {
        {dir.file("missing.evx"), QStringLiteral("The classes of the training set cannot be read.")},
        {oneClass.path(), QStringLiteral("The training set holds one class only: 1.")},
    };
    for (const auto& c : cases) {
        frmClassRepresentation dialog;
        dialog.Init(c.path, false);
        dialog.show();
        EXPECT_EQ(dialog.lblCurrent()->text(), c.label);
        EXPECT_FALSE(dialog.OKButton()->isEnabled());
        // Return must not get round the disabled OK button. The reason stands in the label, so no
        // message is expected either.
        QTest::keyClick(&dialog, Qt::Key_Return);
        EXPECT_FALSE(dialog.OKPressed());
        EXPECT_TRUE(messages->shown.empty());
    }
    EXPECT_EQ(targetValues(oneClass.path(), "TrainingSet"), (std::vector<double>{1, 1, 1}));
}

TEST_F(ClassDialog, TheControlAnswersWhetherTheUserConfirmedAndTheDataChanged)
{
    auto control = qlm::require<CoreInterfaces::IBaseSetter>(qlm::createObject("QLMAnalysisViews.LogisticRegression"),
                                                             "IBaseSetter");
    // GetValue returns only once the dialog is closed, so the user's action is queued beforehand
    // with a zero timer and runs inside the dialog's own event loop. The lambda holds a copy of
    // act.
    auto changeClasses = [&](const std::string& path, std::function<void(frmClassRepresentation&)> act) {
        QTimer::singleShot(0, [act] {
            // The control creates the dialog itself, so the test has to find it among the
            // top-level windows by its type.
            for (auto* w : QApplication::topLevelWidgets())
                if (auto* d = qobject_cast<frmClassRepresentation*>(w); d && d->isVisible()) act(*d);
        });
        return control
            ->GetValue("ChangeClasses", CoreInterfaces::CallKind::Method,
                       qlm::Variant(qlm::VariantArray{qlm::Variant(path), qlm::Variant(false), qlm::Variant()}))
            .toBool();
    };
    AnalysisRun run(classesRun(kTraining, std::nullopt), modelD0());
    EXPECT_FALSE(changeClasses(run.path(), [](frmClassRepresentation& d) { QTest::keyClick(&d, Qt::Key_Escape); }));
    EXPECT_EQ(targetValues(run.path(), "TrainingSet"), kTraining);
    EXPECT_TRUE(changeClasses(run.path(), [](frmClassRepresentation& d) {
        typeInto(d.txtNewMin(), QStringLiteral("1"));
        typeInto(d.txtNewMax(), QStringLiteral("2"));
        QTest::mouseClick(d.OKButton(), Qt::LeftButton);
    }));
    const auto training = targetValues(run.path(), "TrainingSet");
    // Classes 0 and 1 become 1 and 2, which is the old value plus one.
    for (std::size_t i = 0; i < training.size(); ++i) EXPECT_EQ(training[i], kTraining[i] + 1) << i;
    // A file that cannot be read: the dialog cannot confirm; the answer is false.
    qlmtest::TempDir dir;
    // The click on OK has no effect here. The click on Cancel is what closes the dialog; without
    // it the call would not return.
    EXPECT_FALSE(changeClasses(dir.file("missing.evx"), [](frmClassRepresentation& d) {
        QTest::mouseClick(d.OKButton(), Qt::LeftButton);
        QTest::mouseClick(d.CancelButton(), Qt::LeftButton);
    }));
    // The control must leave no dialog behind, not even a hidden one, after its three calls.
    for (auto* w : QApplication::topLevelWidgets()) EXPECT_EQ(qobject_cast<frmClassRepresentation*>(w), nullptr);
}
