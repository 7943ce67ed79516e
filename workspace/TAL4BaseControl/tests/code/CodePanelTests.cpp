// The model code panel as a person uses it: the language list, the grammar
// types, "Text only", the zoom box and the scroll bars over runs of every
// algorithm with the real engines and the shipped grammars; the Restore
// rules, the control states, the error pages, saving, copying and printing.
#include "CodeRuns.h"
#include "Fakes.h"

#include "TAL4BaseControl/engine/EngineAccess.h"
#include "TAL4BaseControl/shared/RunHelper.h"
#include "TAL4BaseControl/code/ScrollBarBuddy.h"
#include "TAL4BaseControl/shared/Services.h"
#include "TAL4BaseControl/code/TreeGeometry.h"
#include "TAL4BaseControl/browser/WebBrowserEx.h"
#include "TAL4BaseControl/navigator/Workspace.h"
#include "TAL4BaseControl/code/ctlCode.h"
#include "TAL4BaseControl/code/ctlDrawing.h"

#include "Vellumdb/Vellumdb.h"

#include "CoreInterfaces/CoreInterfaces.h"
#include "PrintHelpers/PrintHelpers.h"
#include "TAL4UtilitiesUI/ParamsShared.h"
#include "TAL4Utilities/Prompt.h"
#include "qlm/Component.h"
#include "qlmtest/Errors.h"

#include <QApplication>
#include <QGuiApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTextDocument>
#include <QUrl>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

using TAL4BaseControl::CodePanelWidget;
using TAL4BaseControl::ctlCode;

namespace {

// Listens to the panel and keeps the name of each event in order of arrival, so a test can count
// them afterwards. A test can also step into the moment an event is sent by setting onEvent.
class Host : public TAL4BaseControl::IPanelEventHost {
public:
    void PanelEvent(const qlm::ObjectPtr&, const std::string& event, qlm::VariantArray&) override
    {
        // The name is stored before the hook runs, so count() inside the hook already includes the
        // event being handled, and events caused by the hook are listed after it. The object and
        // the argument array are ignored, so a test cannot answer the panel through them.
        events.push_back(event);
        if (onEvent) onEvent(event);
    }
    int count(const std::string& event) const { return static_cast<int>(std::count(events.begin(), events.end(), event)); }
    std::vector<std::string> events;
    // Empty unless a test sets it. The host lives as long as the fixture, longer than the locals
    // of a test body, so a hook that captures locals by reference must not touch them for events
    // that could still arrive during TearDown().
    std::function<void(const std::string&)> onEvent;
};

// Holds one panel and its host for a test, with helpers that work the controls by key presses.
// Tests that loop over several runs replace the panel in each round through open().
class CodePanel : public coderuns::WithShippedServices {
protected:
    void TearDown() override
    {
        // The panel goes first, while the services set up by the base class are still there. The
        // dialog and failure hooks are shared by the whole process and often capture test locals
        // by reference, so they are reset here, or the next test would call into variables that
        // are gone.
        panel.reset();
        ctlCode::setSaveDialog({});
        PrintHelpers::resetPrinterDialog();
        PrintHelpers::resetFailureReporter();
        coderuns::WithShippedServices::TearDown();
    }

    CodePanelWidget& open(const std::shared_ptr<TAL4objs::Run>& run, const std::string& text)
    {
        // Assigning drops the fixture's hold on any earlier panel, so a widget reference from a
        // previous open() must not be used after this. The host is attached before restore(),
        // which lets it see the events of the very first rendering.
        panel = std::make_shared<ctlCode>();
        host = std::make_shared<Host>();
        panel->SetPanelHost(host);
        auto& w = *panel->panel();
        w.resize(1000, 640);
        w.show();
        // EXPECT rather than ASSERT, because a fatal check returns without a value and does not
        // compile in a function that returns a reference.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&w));
        restore(run, text);
        return w;
    }
    void restore(const std::shared_ptr<TAL4objs::Run>& run, std::string text)
    {
        // Kept apart from open() so that a test can restore into a panel it has built itself. The
        // text chooses the view: "0" the tree, "1" Karva with Genes, a language name such as "C"
        // that language, and an empty text the language stored in the run.
        qlm::Variant unused;
        qlm::ObjectPtr object = run;
        panel->setIsActive(true);
        panel->Restore(unused, object, text);
    }
    // Chooses a language as a person does: the list opened by keyboard, the
    // entry reached with the arrow keys.
    void chooseLanguage(CodePanelWidget& w, const QString& name)
    {
        // A missing name gives -1, and the check must stop it here: Up does nothing at entry 0, so
        // the second loop would never end. The failure leaves only this helper; the calling test
        // goes on. Each key press selects an entry, so a distant language passes through those
        // between, and choosing the current language presses no key at all.
        const int target = w.cmbLang->findText(name);
        ASSERT_GE(target, 0) << name.toStdString();
        w.cmbLang->setFocus();
        while (w.cmbLang->currentIndex() < target) QTest::keyClick(w.cmbLang, Qt::Key_Down);
        while (w.cmbLang->currentIndex() > target) QTest::keyClick(w.cmbLang, Qt::Key_Up);
    }
    void typeZoom(CodePanelWidget& w, const QString& text)
    {
        QLineEdit* edit = w.cmbZoom->lineEdit();
        edit->setFocus();
        // Everything is selected and deleted first, so an empty text leaves an empty box for
        // Return to commit. Return is what makes the panel take the value.
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Backspace);
        QTest::keyClicks(edit, text);
        QTest::keyClick(edit, Qt::Key_Return);
    }
    static std::string shotName(int algorithm, const std::string& what)
    {
        // The platform is part of the name so that pictures from different Qt platforms do not
        // overwrite each other, for example "code-panel-alg2-tree-50-offscreen".
        return "code-panel-alg" + std::to_string(algorithm) + "-" + what + "-" +
               QGuiApplication::platformName().toStdString();
    }

    std::shared_ptr<ctlCode> panel;
    std::shared_ptr<Host> host;
};

}  // namespace

// Walks one panel per algorithm through the tree, a zoom, Karva and two grammar languages. Two
// traits cross: algorithms 1 and 3 have the script function F1 at the root, 2 and 3 have constant
// leaves. So algorithm 3 must show both F1 and a leaf such as c2, and algorithm 0 neither.
TEST_F(CodePanel, TreesKarvaAndCodeForEveryAlgorithm)
{
    for (int algorithm = 0; algorithm <= 3; ++algorithm) {
        SCOPED_TRACE(algorithm);
        coderuns::CodeRun r(algorithm);
        auto& w = open(r.run, "0");
        // The kinds used throughout these tests are 0 for the tree, 1 for Karva, and 2 or more for
        // a language that comes from a grammar.
        EXPECT_EQ(panel->viewKind(), 0);
        EXPECT_FALSE(w.ctlTree->isHidden()) << "a tree, not a blank view";
        EXPECT_TRUE(w.wbCode->isHidden());
        EXPECT_EQ(w.cmdSaveCode->text(), "Save Image");
        const auto& g = w.ctlTree->geometry();
        // Fatal, like the node count below, because the lines after it index into the list.
        ASSERT_EQ(g.labels().size(), 2u);
        EXPECT_EQ(g.labels()[0].text, "Sub-ET 1");
        EXPECT_EQ(g.labels()[1].text, "Sub-ET 2");
        // Gene 1: + * d5 (F1 for the script algorithms) ... ; gene 2: - d5 d12 or - d5 c2.
        ASSERT_GE(g.nodes().size(), 6u);
        EXPECT_EQ(g.nodes()[0].text, algorithm == 1 || algorithm == 3 ? "F1" : "+");
        std::vector<std::string> texts;
        for (const auto& n : g.nodes()) texts.push_back(n.text);
        // The first letter tells the leaves apart: data leaves read d5 or d12, constants c2. The
        // empty check comes first so that t[0] is not read from an empty label.
        const bool hasConstant = std::any_of(texts.begin(), texts.end(), [](const std::string& t) { return !t.empty() && t[0] == 'c'; });
        EXPECT_EQ(hasConstant, algorithm >= 2) << "constant leaves come from the engine with random constants";
        // The two events must pair up, since the second is what unlocks the host; a BeforeParsing
        // left alone would leave it locked.
        EXPECT_EQ(host->count("BeforeParsing"), host->count("AfterParsing"));
        qlmtest::screenshot(w, shotName(algorithm, "tree-100"));

        typeZoom(w, "50");
        EXPECT_EQ(panel->currentZoom(), 50);
        EXPECT_EQ(w.cmbZoom->currentText(), "50%");
        EXPECT_FLOAT_EQ(w.ctlTree->geometry().NodeRadius(), 100);
        qlmtest::screenshot(w, shotName(algorithm, "tree-50"));
        typeZoom(w, "100");

        chooseLanguage(w, "Karva");
        EXPECT_EQ(panel->viewKind(), 1);
        EXPECT_FALSE(w.wbCode->isHidden());
        EXPECT_TRUE(w.ctlTree->isHidden());
        EXPECT_FALSE(w.cmbZoom->isEnabled());
        const QString karva = w.wbCode->toPlainText();
        EXPECT_TRUE(karva.contains(algorithm == 1 || algorithm == 3 ? "F1" : "+")) << karva.toStdString();
        qlmtest::screenshot(w, shotName(algorithm, "karva"));

        for (const QString& language : {QStringLiteral("Javascript"), QStringLiteral("C")}) {
            chooseLanguage(w, language);
            EXPECT_GE(panel->viewKind(), 2);
            EXPECT_FALSE(w.wbCode->isHidden());
            const QString code = w.wbCode->toPlainText();
            EXPECT_TRUE(code.contains("evxModel")) << language.toStdString() << ": " << code.left(300).toStdString();
            qlmtest::screenshot(w, shotName(algorithm, language.toLower().toStdString()));
        }
        // The choices went into the run's parameters at once.
        EXPECT_EQ(TAL4BaseControl::RunHelper::GetRunParameter("res_code#Language", *r.run, qlm::Variant(-5)).toInt32(),
                  w.cmbLang->currentIndex());
        // A choice made by hand marks the run as changed, unlike a restore, which must leave the
        // flag down as RestoreRules checks.
        EXPECT_TRUE(r.run->IsDirty());
        // The panel is let go while the run and its file still exist, as r ends with this round of
        // the loop. After this line w refers to nothing.
        panel.reset();
    }
}

TEST_F(CodePanel, TextOnlyGrammarTypesAndKExpressions)
{
    // Algorithm 2 has random constants, which is why the text further down must contain a
    // "Numerical Constants:" section.
    coderuns::CodeRun r(2);
    auto& w = open(r.run, "1");
    EXPECT_EQ(w.cmbGrammarType->currentText(), "Genes");
    // A version 4 model: the grammar type can be chosen.
    ASSERT_TRUE(w.cmbGrammarType->isEnabled());
    w.cmbGrammarType->setFocus();
    QTest::keyClick(w.cmbGrammarType, Qt::Key_Down);
    EXPECT_EQ(w.cmbGrammarType->currentText(), "K-expressions");
    QTest::mouseClick(w.chkTextOnly, Qt::LeftButton);
    ASSERT_TRUE(w.chkTextOnly->isChecked());
    EXPECT_FALSE(w.txtCode->isHidden());
    EXPECT_TRUE(w.wbCode->isHidden());
    const auto model = r.run->RunModels()->CurrentModel();
    // QPlainTextEdit gives its lines back with \n, while the model's text has \r\n. The line ends
    // are put back before comparing, so that the rest must match to the letter.
    EXPECT_EQ(w.txtCode->toPlainText().replace("\n", "\r\n").toStdString(), model->ToKarvaWithRcs(TAL4objs::Kexpressions));
    EXPECT_EQ(panel->KarvaText(), model->ToKarvaWithRcs(TAL4objs::Kexpressions));
    EXPECT_TRUE(w.txtCode->toPlainText().contains("Numerical Constants:"));
    qlmtest::screenshot(w, "code-panel-karva-text-only");
    // The stored choices.
    auto& params = *r.run->Parameters();
    // K-expressions is the second entry after Genes, hence 1. The -5 is the fallback for a
    // parameter that is not there; it cannot be a list position or a check state, so a choice that
    // was not stored cannot pass.
    EXPECT_EQ(TAL4BaseControl::RunHelper::GetRunParameter("res_code#GrammarType", *r.run, qlm::Variant(-5)).toInt32(), 1);
    EXPECT_EQ(TAL4BaseControl::RunHelper::GetRunParameter("res_code#TextOnly", *r.run, qlm::Variant(-5)).toInt32(), 1);
    (void)params;
}

// Each row writes a run file with its own category and stored language, opens it with the row's
// text and looks at what got selected. An empty text falls back on the stored language, and only
// then does the problem category matter here: the same stored language selects a grammar type for
// category 3 and none for category 0.
TEST_F(CodePanel, RestoreRules)
{
    struct Case {
        const char* name;
        int category;
        int storedLanguage;  // -1: none stored
        std::string text;
        // The expected list position. -2 stands for wherever "C" is, looked up once the panel is
        // open, because its place depends on the grammars in the list.
        int language;
        // Whether any grammar type is selected, that is, its index is 0 or more. "1" and "kARVA"
        // both lead to Karva, but only "1" brings the selection of Genes with it.
        bool grammarTypeSelected;
    };
    // Category 3 runs list the logic languages; every run has at least four.
    const Case cases[] = {
        {"stored grammar language, not logic", 0, 3, "", 3, false},
        {"stored grammar language, logic", 3, 3, "", 3, true},
        {"0: the tree", 0, -1, "0", 0, false},
        {"1: Karva with Genes", 0, -1, "1", 1, true},
        {"Karva in any case", 0, -1, "kARVA", 1, false},
        {"a grammar name, not logic", 0, -1, "C", -2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        qlmtest::TempDir dir;
        const std::string path = dir.file("r.evx");
        auto f = coderuns::fixture(0);
        f.set("set_gen#ProblemCategory", c.category);
        // The key is left out altogether for -1, so these rows test a run that holds no language
        // rather than one that holds a strange value.
        if (c.storedLanguage >= 0) f.setTyped("res_code#Language", 2, std::int64_t(c.storedLanguage));
        f.write(path);
        auto run = std::make_shared<TAL4objs::Run>();
        ASSERT_TRUE(run->Load(path, true));
        // Lowered by hand so that the check at the end of the round sees only what opening the
        // panel did to the run.
        run->setIsDirty(false);
        auto& w = open(run, c.text);
        const int expected = c.language == -2 ? w.cmbLang->findText("C") : c.language;
        EXPECT_EQ(w.cmbLang->currentIndex(), expected);
        EXPECT_EQ(w.cmbGrammarType->currentIndex() >= 0, c.grammarTypeSelected) << w.cmbGrammarType->count();
        if (c.text == "1") {
            EXPECT_EQ(w.cmbGrammarType->currentText(), "Genes");
        }
        // Showing the model in a language is no change of the run.
        EXPECT_FALSE(run->IsDirty());
        panel.reset();
    }
}

// The rows are visited in one panel, so each also checks that the states of the row before are
// undone: the grammar type goes on for Karva and off again for Javascript, and the zoom box goes
// off on leaving the tree.
TEST_F(CodePanel, ControlStatesByView)
{
    coderuns::CodeRun r(0);
    auto& w = open(r.run, "0");
    struct Row {
        const char* language;
        bool grammarType, textOnly, zoom;
    };
    // A function-finding run with a version 4 model; no labels in the data.
    const Row rows[] = {
        {"Expression Tree", false, false, true},
        {"Karva", true, true, false},
        {"Javascript", false, true, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.language);
        chooseLanguage(w, row.language);
        EXPECT_EQ(w.cmbGrammarType->isEnabled(), row.grammarType);
        EXPECT_EQ(w.chkTextOnly->isEnabled(), row.textOnly);
        EXPECT_FALSE(w.chkUseFieldNames->isEnabled()) << "a training set without labels";
        EXPECT_FALSE(w.chkUseFieldNames->isChecked());
        EXPECT_EQ(w.cmbZoom->isEnabled(), row.zoom);
        EXPECT_TRUE(w.cmbLang->isEnabled());
        EXPECT_TRUE(w.cmdSaveCode->isEnabled());
    }
}

TEST_F(CodePanel, ZoomInputAndScrolling)
{
    coderuns::CodeRun r(0);
    auto& w = open(r.run, "0");
    struct Case {
        QString typed;
        int zoom;
    };
    // Typed zooms are held between 1 and 500, and an empty box means 100: 800 becomes 500, 0
    // becomes 1, and 150 stays. The tree takes the same value as a fraction, so 500 arrives as
    // 5.0, and the box is rewritten with its percent sign.
    for (const Case& c : {Case{"800", 500}, Case{"0", 1}, Case{"", 100}, Case{"150", 150}}) {
        SCOPED_TRACE(c.typed.toStdString());
        typeZoom(w, c.typed);
        EXPECT_EQ(panel->currentZoom(), c.zoom);
        EXPECT_FLOAT_EQ(w.ctlTree->zoom(), static_cast<float>(c.zoom) / 100.0f);
        EXPECT_EQ(w.cmbZoom->currentText(), QString::number(c.zoom) + "%");
    }
    // Letters never reach the box.
    w.cmbZoom->lineEdit()->setFocus();
    w.cmbZoom->lineEdit()->selectAll();
    // The percent sign is refused from the keyboard as well, so of the four keys only 7 and 5 get
    // through. Return is not pressed, so the 75 is never committed as a zoom.
    QTest::keyClicks(w.cmbZoom->lineEdit(), "7x%5");
    EXPECT_EQ(w.cmbZoom->currentText(), "75");
    // "150%" from the list, and the zoom already current draws nothing again.
    w.cmbZoom->setEditText("100%");
    // The loop above left the zoom at 150. Committing 100 here makes the choice of "150%" below a
    // real change.
    QTest::keyClick(w.cmbZoom->lineEdit(), Qt::Key_Return);
    const int renderings = panel->renderings();
    const int index = w.cmbZoom->findText("150%");
    w.cmbZoom->setCurrentIndex(index);
    // Setting the index from code does not emit activated(), which Qt reserves for a choice by the
    // user, so the signal is sent by hand.
    emit w.cmbZoom->activated(index);
    EXPECT_EQ(panel->currentZoom(), 150);
    EXPECT_EQ(w.cmbZoom->currentText(), "150%");
    EXPECT_EQ(panel->renderings(), renderings) << "zooming redraws the tree, it does not render the view";
    EXPECT_EQ(ctlCode::ZoomOfText("150%"), 150);

    // An arrow click on the vertical bar moves the picture up by 100 twips.
    const float height = w.ctlTree->ImageHeight();
    const float y0 = w.ctlTree->geometry().nodes().front().y;
    // Four pixels above the lower edge lies the down arrow; a click higher up in the groove would
    // move by a page instead. The view moves down, so the nodes move up and their y gets smaller
    // by 100.
    QTest::mouseClick(w.vScroll, Qt::LeftButton, {}, QPoint(w.vScroll->width() / 2, w.vScroll->height() - 4));
    EXPECT_FLOAT_EQ(w.ctlTree->geometry().nodes().front().y, y0 - 100);
    // The thumb dragged to the end: the drawing's height as the offset.
    w.vScroll->setValue(w.vScroll->maximum());
    // The scroll bar holds whole numbers while the drawing's height is a float, so the height is
    // rounded and one twip of difference allowed. The height was read before scrolling.
    EXPECT_NEAR(w.ctlTree->geometry().originY(), w.ctlTree->StartY() - std::lround(height), 1);
}

// First the page text is built directly from error numbers, with no panel involved; then a
// rendering is made to fail and the same kind of page must appear in the view.
TEST_F(CodePanel, ErrorPagesByNumberAndAFailedRendering)
{
    const std::string functions = ctlCode::ErrorPage(ctlCode::kErrFunctionSetMismatch);
    EXPECT_NE(functions.find("The last evolved model and the current function set do not match.\r\nEvolve a new model "
                             "or restore the previous function set.</font>"),
              std::string::npos);
    const std::string drawing = ctlCode::ErrorPage(5);
    EXPECT_NE(drawing.find("Error drawing tree."), std::string::npos);
    EXPECT_NE(drawing.find("\r\nEvolve a new model or restore the previous settings.</font>"), std::string::npos);
    for (const auto& page : {functions, drawing}) {
        // "</body></html>" is 7 + 7 = 14 characters, so finding it at size minus 14 means that the
        // page ends with it. The opening tags at position 0 do the same for the start.
        EXPECT_EQ(page.rfind("</body></html>"), page.size() - 14);
        EXPECT_EQ(page.find("<html><body oncontextmenu='return false'><font color='Red' face='Arial' size='2'>"), 0u);
    }

    // A model whose chromosome names a function the run no longer has: the
    // Karva page fails, the error page is written and the host is unlocked.
    coderuns::CodeRun r(0);
    auto& w = open(r.run, "0");
    // Changed after open(), so the tree was rendered from a good model and the failure belongs to
    // the change to Karva.
    r.run->RunModels()->CurrentModel()->SetModel({9, -1, -2, -1, -1, -1, -1, -1, -1, 0, -1, -2, -1, -1, -1, -1, -1, -1});
    // Karva is one key press away from the tree, so after clearing the list exactly one pair of
    // events may follow.
    host->events.clear();
    chooseLanguage(w, "Karva");
    EXPECT_EQ(host->count("BeforeParsing"), 1);
    EXPECT_EQ(host->count("AfterParsing"), 1);
    EXPECT_TRUE(w.wbCode->toPlainText().contains("Evolve a new model")) << w.wbCode->toPlainText().toStdString();
    EXPECT_TRUE(w.ctlTree->isHidden());
    EXPECT_TRUE(w.cmbLang->isEnabled());
}

// After a rendering fails its error page is on view: Save and Copy have
// nothing to act on (a 0-byte file, a blank picture) and are off until a
// rendering succeeds again.
TEST_F(CodePanel, AFailedTreeRenderingLeavesNothingToSaveOrCopy)
{
    coderuns::CodeRun r(0);
    std::vector<std::int32_t> good;
    // The working chromosome is kept to be put back at the end of the test.
    r.run->RunModels()->CurrentModel()->GetModel(good);
    // Set before open(), so the panel's first rendering already fails and there is no earlier
    // picture it could fall back on.
    r.run->RunModels()->CurrentModel()->SetModel({9, -1, -2, -1, -1, -1, -1, -1, -1, 0, -1, -2, -1, -1, -1, -1, -1, -1});
    auto& w = open(r.run, "0");
    ASSERT_TRUE(w.wbCode->toPlainText().contains("Error drawing tree")) << w.wbCode->toPlainText().toStdString();
    EXPECT_FALSE(w.cmdSaveCode->isEnabled());
    // Command 1 is Copy, the one whose caption GetCaption(1) gives.
    EXPECT_FALSE(panel->Supports(1));
    QApplication::clipboard()->setText("kept");
    panel->Copy();
    EXPECT_EQ(QApplication::clipboard()->text(), "kept");
    EXPECT_TRUE(QApplication::clipboard()->image().isNull());
    qlmtest::TempDir dir;
    // The dialog would answer with a path in the empty folder, so any save that got through would
    // leave a file there for the check below to find.
    ctlCode::setSaveDialog([&](QWidget*, const std::string&, const std::string& name) { return dir.file(name); });
    w.cmdSaveCode->click();
    // The hook captures dir by reference and is removed once the click is done.
    ctlCode::setSaveDialog(nullptr);
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));

    // A model that draws again brings them back.
    r.run->RunModels()->CurrentModel()->SetModel(good);
    // The tree is still the current entry, and choosing it again would press no key and render
    // nothing. Going by way of Javascript makes it a new choice.
    chooseLanguage(w, "Javascript");
    chooseLanguage(w, "Expression Tree");
    EXPECT_TRUE(w.cmdSaveCode->isEnabled());
    EXPECT_TRUE(panel->Supports(1));
}

// A run opens without deciphering its models' items; when the current
// model's stored items turn out not to decipher, the panel that needs them
// shows its error page, and stays usable.
TEST_F(CodePanel, ItemsThatDoNotDecipherShowTheErrorPage)
{
    coderuns::CodeRun r(0);
    // The run lets go of its file before a second connection changes it, and is loaded afresh
    // further down, so that nothing read earlier can hide the damage.
    r.run->Dispose(true);
    {
        // The update counts letters from 1: 1 to 40 stay, letter 41 turns from A to B or from
        // anything else to A, and 42 onwards follow. The letter therefore always differs, while
        // the length and the base64 alphabet are kept, so the text still looks well formed.
        auto connection = Vellumdb::createConnection();
        ASSERT_TRUE(connection->Open(r.path));
        // One base64 letter changed in the middle of each stored text.
        connection->Execute(
            "UPDATE Models SET Items = substr(Items, 1, 40) || (CASE substr(Items, 41, 1) WHEN 'A' THEN 'B' ELSE 'A' END) "
            "|| substr(Items, 42);");
        connection->Close();
    }
    r.load();
    // Opening with "1" asks for Karva, which needs the items at once. The failure must show in the
    // HTML view, with the text box and the tree both hidden.
    auto& w = open(r.run, "1");
    EXPECT_TRUE(w.txtCode->isHidden());
    EXPECT_TRUE(w.wbCode->toPlainText().contains("Evolve a new model")) << w.wbCode->toPlainText().toStdString();
    EXPECT_TRUE(w.ctlTree->isHidden());
    qlmtest::screenshot(w, "code-panel-items-not-deciphered-" + QGuiApplication::platformName().toStdString());
    host->events.clear();
    chooseLanguage(w, "Expression Tree");
    EXPECT_EQ(host->count("AfterParsing"), host->count("BeforeParsing"));
    EXPECT_TRUE(w.wbCode->toPlainText().contains("Evolve a new model")) << w.wbCode->toPlainText().toStdString();
    EXPECT_TRUE(w.cmbLang->isEnabled());
}

// The views share one place in the panel, so a failure has to hide whichever was showing and bring
// up the HTML view. The rows leave the text box in four ways: by a new grammar type, to a grammar
// language, back to Karva, and to the tree.
TEST_F(CodePanel, AFailedTextOnlyRenderingShowsTheErrorPageNotThePreviousText)
{
    // The plain text of a good model is on view; the model then names a
    // function the run no longer has, and the next rendering fails: the
    // error page takes the text's place.
    struct Case {
        const char* name;
        std::string start;
        QString next;  // the language chosen next; empty: "K-expressions"
    };
    const Case cases[] = {
        {"Karva text, then K-expressions", "1", {}},
        {"Karva text, then Javascript text", "1", QStringLiteral("Javascript")},
        {"Javascript text, then Karva text", "Javascript", QStringLiteral("Karva")},
        {"Karva text, then the tree", "1", QStringLiteral("Expression Tree")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        coderuns::CodeRun r(0);
        auto& w = open(r.run, c.start);
        QTest::mouseClick(w.chkTextOnly, Qt::LeftButton);
        ASSERT_TRUE(w.chkTextOnly->isChecked());
        ASSERT_FALSE(w.txtCode->isHidden());
        const QString before = w.txtCode->toPlainText();
        // An empty text at the start would make the rest prove nothing, since there would be no
        // earlier text to stay on view.
        ASSERT_FALSE(before.isEmpty());
        r.run->RunModels()->CurrentModel()->SetModel(
            {9, -1, -2, -1, -1, -1, -1, -1, -1, 0, -1, -2, -1, -1, -1, -1, -1, -1});
        host->events.clear();
        if (c.next.isEmpty()) {
            w.cmbGrammarType->setFocus();
            QTest::keyClick(w.cmbGrammarType, Qt::Key_Down);
            ASSERT_EQ(w.cmbGrammarType->currentText(), "K-expressions");
        } else {
            chooseLanguage(w, c.next);
        }
        // At least one and not exactly one, because the arrow keys may pass other languages on the
        // way and each can start a rendering. What must hold for any number of them is that the
        // events pair up.
        EXPECT_GE(host->count("AfterParsing"), 1);
        EXPECT_EQ(host->count("AfterParsing"), host->count("BeforeParsing"));
        EXPECT_TRUE(w.txtCode->isHidden()) << "the previous text stays on view: " << before.left(80).toStdString();
        EXPECT_TRUE(w.wbCode->isVisible());
        EXPECT_TRUE(w.wbCode->toPlainText().contains("Evolve a new model")) << w.wbCode->toPlainText().toStdString();
        EXPECT_TRUE(w.ctlTree->isHidden());
        // The vertical bar belongs to the drawing, so it must not appear next to an error page,
        // even in the row that asks for the tree.
        EXPECT_TRUE(w.vScroll->isHidden());
        EXPECT_TRUE(w.cmbLang->isEnabled());
        if (c.next.isEmpty()) qlmtest::screenshot(w, "code-panel-text-only-failure-" + QGuiApplication::platformName().toStdString());
        panel.reset();
    }
}

// The list is cleared after opening, so the first show is not counted. The hide during suspension
// must add nothing and keep the run; the show and hide after it must each be reported once, and
// only that last hide gives up the run.
TEST_F(CodePanel, AHideWhileEventsAreSuspendedKeepsTheRun)
{
    coderuns::CodeRun r(0);
    auto& w = open(r.run, "1");
    host->events.clear();
    panel->setSuspendEvents(true);
    w.hide();
    EXPECT_EQ(panel->run(), r.run);
    EXPECT_EQ(host->count("PanelHidden"), 0);
    panel->setSuspendEvents(false);
    w.show();
    EXPECT_EQ(host->count("PanelShown"), 1);
    w.hide();
    EXPECT_EQ(host->count("PanelHidden"), 1);
    EXPECT_EQ(panel->run(), nullptr) << "a hidden panel holds no run";
}

TEST_F(CodePanel, NoSecondRenderingWhileOneRuns)
{
    coderuns::CodeRun r(0);
    auto& w = open(r.run, "0");
    // While a rendering runs, other choices arrive (as from the messages it
    // lets through): none of them starts a rendering of its own.
    int nested = 0;
    int inside = -1, atStart = -1;
    host->onEvent = [&](const std::string& event) {
        // The order of the tests matters: nested is counted up only for BeforeParsing, so the
        // first such event runs the body and later ones return. Without that, a rendering started
        // from in here would enter the hook again.
        if (event != "BeforeParsing" || nested++ > 0) return;
        atStart = panel->renderings();
        w.cmbLang->setCurrentIndex(1);
        // Lets queued work run while the outer rendering is still busy, so that a rendering put
        // off by a timer or a posted event would also be caught by the count below.
        QCoreApplication::processEvents();
        w.chkTextOnly->setChecked(!w.chkTextOnly->isChecked());
        emit w.cmdReloadGramars->clicked();
        inside = panel->renderings();
    };
    // Set in one jump, not by arrow keys, so there is a single outer rendering and no stops at the
    // languages in between.
    w.cmbLang->setCurrentIndex(w.cmbLang->findText("Javascript"));
    // Both numbers begin at -1 and would agree even if the hook had not run; this check shows that
    // it did, inside a rendering already counted.
    EXPECT_GE(atStart, 1);
    EXPECT_EQ(inside, atStart);
    EXPECT_EQ(host->count("BeforeParsing"), host->count("AfterParsing"));
}

TEST_F(CodePanel, SaveNamesAndFiles)
{
    coderuns::CodeRun r(0);
    auto& w = open(r.run, "0");
    qlmtest::TempDir out;
    std::vector<std::string> proposed;
    std::string answer;
    // Stands in for the file dialog: it notes the name the panel proposes and returns whatever the
    // test put in answer. An empty answer is Cancel.
    ctlCode::setSaveDialog([&](QWidget*, const std::string&, const std::string& name) {
        proposed.push_back(name);
        return answer;
    });
    // The tree as a bitmap; a name ending in .png gives a PNG.
    answer = out.file("tree.bmp");
    QTest::mouseClick(w.cmdSaveCode, Qt::LeftButton);
    answer = out.file("tree.png");
    QTest::mouseClick(w.cmdSaveCode, Qt::LeftButton);
    // The proposal comes from the view and stays evxTree.bmp both times; the format written
    // follows the name that was chosen.
    EXPECT_EQ(proposed, (std::vector<std::string>{"evxTree.bmp", "evxTree.bmp"}));
    // A bitmap file begins with the two letters BM.
    EXPECT_EQ(qlmtest::readFile(out.file("tree.bmp")).substr(0, 2), "BM");
    QImage saved(QString::fromStdString(out.file("tree.png")));
    ASSERT_FALSE(saved.isNull());
    EXPECT_GT(saved.width(), 100);
    std::filesystem::copy_file(out.file("tree.png"), qlmtest::outputDir() / "screenshots" / "code-panel-saved-tree.png",
                               std::filesystem::copy_options::overwrite_existing);

    // Karva and code are saved as plain text from the HTML view.
    chooseLanguage(w, "Karva");
    answer = out.file("model.txt");
    QTest::mouseClick(w.cmdSaveCode, Qt::LeftButton);
    // The file holds the Karva text as the panel gives it, followed by one more line end, with
    // none of the view's markup.
    EXPECT_EQ(qlmtest::readFile(answer), panel->KarvaText() + "\r\n");
    chooseLanguage(w, "Javascript");
    answer = out.file("model.js");
    QTest::mouseClick(w.cmdSaveCode, Qt::LeftButton);
    const std::string js = qlmtest::readFile(answer);
    EXPECT_EQ(js.find("<font"), std::string::npos);
    EXPECT_NE(js.find("function evxModel(d)"), std::string::npos);
    EXPECT_EQ(proposed[2], "evxModel.txt");
    EXPECT_EQ(proposed[3], "evxModel.js");
    // A Java program is proposed under its public class's name, which javac
    // asks of the file: saved so, it compiles.
    chooseLanguage(w, "Java");
    qlmtest::TempDir java;
    answer.clear();
    // This hook accepts the proposed name as it is, so the compiler below gets exactly the file
    // name the panel suggests.
    ctlCode::setSaveDialog([&](QWidget*, const std::string&, const std::string& name) {
        proposed.push_back(name);
        return java.file(name);
    });
    QTest::mouseClick(w.cmdSaveCode, Qt::LeftButton);
    ASSERT_EQ(proposed.size(), 5u);
    EXPECT_EQ(proposed[4], "EvxModel.java");
    EXPECT_NE(qlmtest::readFile(java.file("EvxModel.java")).find("public final class EvxModel"), std::string::npos);
    // The shell's result is that of javac, the last command in the chain, and 0 means that it
    // compiled. Its messages go to a file in the same folder, to be shown if the check fails.
    EXPECT_EQ(std::system(("cd '" + java.path().string() + "' && /usr/bin/javac -nowarn EvxModel.java > javac.txt 2>&1").c_str()), 0)
        << qlmtest::readFile(java.file("javac.txt"));
    ctlCode::setSaveDialog([&](QWidget*, const std::string&, const std::string& name) {
        proposed.push_back(name);
        return answer;
    });
    chooseLanguage(w, "Javascript");
    // Cancel writes nothing and says nothing; a folder that cannot be written is reported.
    answer.clear();
    QTest::mouseClick(w.cmdSaveCode, Qt::LeftButton);
    // Nothing has been shown since the test began, so this covers the successful saves above as
    // well as the cancelled one.
    EXPECT_TRUE(prompt->shown.empty());
    answer = out.file("no/such/folder/model.js");
    QTest::mouseClick(w.cmdSaveCode, Qt::LeftButton);
    ASSERT_EQ(prompt->shown.size(), 1u);
    EXPECT_NE(prompt->shown[0].find("could not be written"), std::string::npos);
    // A failed save leaves no half-written file: a folder in the way.
    std::filesystem::create_directories(out.path() / "taken.js");
    answer = out.file("taken.js");
    QTest::mouseClick(w.cmdSaveCode, Qt::LeftButton);
    EXPECT_EQ(prompt->shown.size(), 2u);
    // The folder must survive the failed save, so clearing up after a failure may not remove what
    // was there under that name before.
    EXPECT_TRUE(std::filesystem::is_directory(out.path() / "taken.js"));
}

TEST_F(CodePanel, ExtensionlessGrammarProposesTheBareName)
{
    // A grammar folder of its own with one grammar that names no extension.
    qlmtest::TempDir data;
    std::filesystem::create_directories(data.path() / "grammars");
    std::filesystem::copy_file(qlmtest::sourceDir() / "data" / "grammars" / "js.MATH.js.default.grm.xml",
                               data.path() / "grammars" / "js.MATH.js.default.grm.xml");
    std::string grammar = qlmtest::readFile(data.path() / "grammars" / "js.MATH.js.default.grm.xml");
    const auto at = grammar.find("ext=\"js\"");
    ASSERT_NE(at, std::string::npos);
    // ext="js" is 8 characters, which are exchanged for an empty extension; the rest of the
    // grammar stays as shipped.
    grammar.replace(at, 8, "ext=\"\"");
    qlmtest::writeFile(data.path() / "grammars" / "js.MATH.js.default.grm.xml", grammar);
    coderuns::CodeRun r(0);
    // Set just around open(), which fills the language list from this folder, and removed
    // afterwards so that later tests do not inherit it.
    setenv("QUILLMAR_DATA_DIR", data.path().c_str(), 1);
    auto& w = open(r.run, "Javascript");
    unsetenv("QUILLMAR_DATA_DIR");
    // The tree, Karva and the single grammar in the folder.
    EXPECT_EQ(w.cmbLang->count(), 3);
    // The dot between name and extension stays although nothing follows it. The variable is
    // already unset here, so the extension comes from the grammar as it was loaded.
    EXPECT_EQ(panel->ProposedFileName(), "evxModel.");
}

TEST_F(CodePanel, CopyTakesTheSelectionOrTheWholeText)
{
    coderuns::CodeRun r(0);
    auto& w = open(r.run, "0");
    EXPECT_EQ(panel->GetCaption(1), "&Copy Tree");
    EXPECT_EQ(panel->PrintCaption(), "&Print Tree");
    QApplication::clipboard()->setText("before");
    panel->Copy();
    // The clipboard held text before, so an image on it can only come from this copy.
    EXPECT_FALSE(QApplication::clipboard()->image().isNull());

    chooseLanguage(w, "Javascript");
    EXPECT_EQ(panel->GetCaption(1), "&Copy Model");
    EXPECT_EQ(panel->PrintCaption(), "&Print Code");
    panel->Copy();
    const QString whole = QApplication::clipboard()->text();
    EXPECT_FALSE(whole.contains("<font")) << "the HTML view copies plain text";
    EXPECT_TRUE(whole.contains("evxModel"));
    QTest::mouseClick(w.chkTextOnly, Qt::LeftButton);
    ASSERT_FALSE(w.txtCode->isHidden());
    QTextCursor cursor = w.txtCode->textCursor();
    cursor.setPosition(0);
    cursor.setPosition(8, QTextCursor::KeepAnchor);
    // textCursor() returns a copy, so the selection of characters 0 to 8 has no effect on the view
    // until the cursor is set back.
    w.txtCode->setTextCursor(cursor);
    panel->Copy();
    EXPECT_EQ(QApplication::clipboard()->text(), w.txtCode->toPlainText().left(8));
    // Moving the cursor without keeping the anchor drops the selection, which turns the next copy
    // into one of the whole text.
    w.txtCode->moveCursor(QTextCursor::End);
    panel->Copy();
    // Nothing selected: the whole code (the date line aside, it is made anew).
    const QString copied = QApplication::clipboard()->text();
    EXPECT_TRUE(copied.startsWith("//\n// Generated by Quillmar")) << copied.left(80).toStdString();
    EXPECT_TRUE(copied.contains("function evxModel(d)"));

    // A panel without a run copies nothing and prints nothing.
    ctlCode empty;
    EXPECT_FALSE(empty.Supports(1));
    EXPECT_FALSE(empty.CanPrint());
    QApplication::clipboard()->setText("kept");
    empty.Copy();
    EXPECT_EQ(QApplication::clipboard()->text(), "kept");
}

// Code copied from either view, selected with Ctrl+A as a person selects it
// or with nothing selected, is plain text with this system's line ends: it
// compiles as pasted.
TEST_F(CodePanel, CopiedCodeIsPlainTextThatCompiles)
{
    if (std::system("gcc --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "gcc is not installed";
    coderuns::CodeRun r(2);
    auto& w = open(r.run, "C");
    ASSERT_FALSE(w.wbCode->isHidden());
    qlmtest::TempDir dir;
    const auto compiles = [&](const std::string& name) {
        const QString text = QApplication::clipboard()->text();
        // HTML text often carries no-break spaces for its indentation, and a C compiler does not
        // take them as white space.
        EXPECT_FALSE(text.contains(QChar(QChar::Nbsp))) << name << ": no-break spaces on the clipboard";
        EXPECT_FALSE(text.contains('\r')) << name << ": CR on the clipboard";
        EXPECT_TRUE(text.contains("evxModel")) << name << ": " << text.left(200).toStdString();
        const std::string source = dir.file(name + ".c");
        qlmtest::writeFile(source, text.toStdString());
        // Only the printed output comes back, not the exit status, so the word COMPILED is echoed
        // when gcc succeeds. Warnings from -Wall appear in the output but do not fail the check.
        const std::string result = qlmtest::commandOutput("gcc -std=c99 -Wall -c -o '" + dir.file(name + ".o") + "' '" +
                                                          source + "' 2>&1 && echo COMPILED");
        EXPECT_NE(result.find("COMPILED"), std::string::npos) << name << ":\n" << result;
    };
    struct View {
        const char* name;
        bool textOnly;
        bool selectAll;
    };
    for (const View& view : {View{"formatted-all-selected", false, true}, View{"formatted-nothing-selected", false, false},
                             View{"text-all-selected", true, true}, View{"text-nothing-selected", true, false}}) {
        // Clicked only when the state differs, so that the second row of each view does not switch
        // back to the other one.
        if (w.chkTextOnly->isChecked() != view.textOnly) QTest::mouseClick(w.chkTextOnly, Qt::LeftButton);
        QWidget* shown = view.textOnly ? static_cast<QWidget*>(w.txtCode) : static_cast<QWidget*>(w.wbCode);
        ASSERT_FALSE(shown->isHidden()) << view.name;
        shown->setFocus();
        if (view.selectAll) {
            QTest::keyClick(shown, Qt::Key_A, Qt::ControlModifier);
        } else {
            // Ctrl+End also drops the selection that Ctrl+A left in the row before, in the same
            // view.
            QTest::keyClick(shown, Qt::Key_End, Qt::ControlModifier);
        }
        // Emptied before each copy, or a copy that did nothing would pass with the text of the
        // previous row.
        QApplication::clipboard()->clear();
        panel->Copy();
        compiles(view.name);
    }
}

TEST_F(CodePanel, TheWorkspaceHostsThePanelAsModel)
{
    auto base = std::make_shared<TAL4BaseControl::Base>();
    auto object = base->panel("Model");
    // Checked before the cast, so that a missing panel and a panel of the wrong class fail on
    // different lines.
    ASSERT_TRUE(object);
    EXPECT_TRUE(std::dynamic_pointer_cast<ctlCode>(object));
}

namespace {

std::string pdfText(const std::string& pdf)
{
    return qlmtest::commandOutput("pdftotext -layout '" + pdf + "' -");
}

// The first page of the PDF as a picture in the screenshots folder.
bool renderFirstPage(const std::string& pdf, const std::string& name)
{
    const auto shots = qlmtest::outputDir() / "screenshots";
    std::filesystem::create_directories(shots);
    const std::string stem = (shots / name).string();
    // The option -singlefile keeps the page number out of the file name, so the picture is exactly
    // the stem with .png added, which the next line looks for.
    qlmtest::commandOutput("pdftoppm -png -r 60 -f 1 -l 1 -singlefile '" + pdf + "' '" + stem + "'");
    return std::filesystem::exists(stem + ".png");
}

}  // namespace

// Prints each of the three views into a PDF and looks at the result from outside: the tree by its
// pixels, the code and the plain text by the words on the page. Cancel and a file that cannot be
// written are tried with the tree.
TEST_F(CodePanel, PrintsTheTreeTheCodeAndTheTextToPdf)
{
    coderuns::CodeRun r(2);
    auto& w = open(r.run, "0");
    qlmtest::TempDir out;
    std::vector<QString> failures;
    PrintHelpers::setFailureReporter([&](QWidget*, const QString&, const QString& text) { failures.push_back(text); });

    // The tree: through the printer dialog; Cancel prints nothing and says nothing.
    std::string treePdf = out.file("tree.pdf");
    bool cancel = true;
    // The file name is set even when the answer is Cancel, so a print that went ahead regardless
    // would leave a file to be found. treePdf and cancel are captured by reference, so changing
    // them later redirects this same hook.
    PrintHelpers::setPrinterDialog([&](QPrinter& printer, QWidget*, PrintHelpers::PrinterChoice&) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(QString::fromStdString(treePdf));
        return !cancel;
    });
    ASSERT_TRUE(panel->CanPrint());
    panel->PrintContents();
    EXPECT_TRUE(failures.empty());
    EXPECT_FALSE(std::filesystem::exists(treePdf));
    cancel = false;
    panel->PrintContents();
    ASSERT_TRUE(failures.empty()) << failures[0].toStdString();
    EXPECT_EQ(qlmtest::pdfPageCount(treePdf), 1);
    ASSERT_TRUE(renderFirstPage(treePdf, "code-panel-printed-tree"));
    // The picture is on the page: its blue gene labels and black lines.
    const QImage page(QString::fromStdString((qlmtest::outputDir() / "screenshots" / "code-panel-printed-tree.png").string()));
    int blue = 0, dark = 0;
    for (int y = 0; y < page.height(); ++y)
        for (int x = 0; x < page.width(); ++x) {
            const QColor c = page.pixelColor(x, y);
            // Pure blue (0, 0, 255) passes here but has a lightness of 127, so it is not counted
            // as dark; black has 0 and is counted only there. The limits leave room for lines
            // blurred at 60 dots per inch.
            if (c.blue() > 150 && c.red() < 120 && c.green() < 120) ++blue;
            if (c.lightness() < 80) ++dark;
        }
    EXPECT_GT(blue, 5);
    EXPECT_GT(dark, 20);
    // A printer whose file cannot be written: reported as printing failures are.
    treePdf = out.file("no/such/folder/tree.pdf");
    panel->PrintContents();
    // One failed print gives one report. The list is emptied afterwards so that the checks on the
    // code pages start from nothing.
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0], "Printer error. Please check that the printer is installed and ready.");
    failures.clear();

    // The code in the HTML view: "Quillmar" at the top, the date at the bottom.
    chooseLanguage(w, "C");
    const std::string codePdf = out.file("code.pdf");
    PrintHelpers::setPrinterDialog([&](QPrinter& p, QWidget*, PrintHelpers::PrinterChoice&) {
        p.setOutputFormat(QPrinter::PdfFormat);
        p.setOutputFileName(QString::fromStdString(codePdf));
        return true;
    });
    panel->PrintContents();
    ASSERT_TRUE(failures.empty()) << failures[0].toStdString();
    const std::string text = pdfText(codePdf);
    EXPECT_NE(text.find("Quillmar"), std::string::npos);
    EXPECT_NE(text.find("evxModel"), std::string::npos);
    EXPECT_NE(text.find(QLocale().toString(QDate::currentDate(), QLocale::ShortFormat).toStdString()), std::string::npos)
        << text;
    EXPECT_TRUE(renderFirstPage(codePdf, "code-panel-printed-code"));

    // The text view.
    QTest::mouseClick(w.chkTextOnly, Qt::LeftButton);
    ASSERT_FALSE(w.txtCode->isHidden());
    // The PDF of the HTML view is removed first, as the hook writes to the same name; the word
    // found below must then come from the new print.
    std::filesystem::remove(codePdf);
    panel->PrintContents();
    ASSERT_TRUE(failures.empty());
    EXPECT_NE(pdfText(codePdf).find("evxModel"), std::string::npos);
    EXPECT_TRUE(renderFirstPage(codePdf, "code-panel-printed-text"));
}

// Needs neither a run nor the fixture, only the browser widget.
TEST(CodeBrowserSafety, LoadsNoResourceAndFollowsNoLink)
{
    qlmtest::TempDir dir;
    QImage picture(4, 4, QImage::Format_RGB32);
    picture.fill(Qt::red);
    const std::string image = dir.file("p.png");
    picture.save(QString::fromStdString(image));
    TAL4BaseControl::CodeBrowser browser;
    browser.resize(300, 200);
    const QString url = QUrl::fromLocalFile(QString::fromStdString(image)).toString();
    browser.setHtml("<p><img src='" + url + "' width='4' height='4'><a href='" + url + "'>link</a></p>");
    // The picture really exists under this address, so an invalid result means that the browser
    // refused to load it, not that the file was missing.
    EXPECT_FALSE(browser.loadResource(QTextDocument::ImageResource, QUrl(url)).isValid());
    EXPECT_FALSE(browser.openLinks());
    EXPECT_FALSE(browser.openExternalLinks());
    browser.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&browser));
    const QString before = browser.toHtml();
    // cursorRect() gives viewport coordinates, so the click is sent to the viewport and not to the
    // browser widget itself.
    const QRect link = browser.cursorRect(browser.document()->find("link"));
    QTest::mouseClick(browser.viewport(), Qt::LeftButton, {}, link.center());
    EXPECT_EQ(browser.toHtml(), before) << "a click on a link changes nothing";
    // setHtml() sets no source, so a link that had been followed would show up here as an address.
    EXPECT_TRUE(browser.source().isEmpty());
}

TEST_F(CodePanel, WithoutGrammarsOnlyTheTreeAndKarvaRemain)
{
    coderuns::CodeRun r(0);
    qlmtest::TempDir empty;
    setenv("QUILLMAR_DATA_DIR", empty.path().c_str(), 1);
    panel = std::make_shared<ctlCode>();
    // Init() fills the language list while the variable points to the empty folder. No host is set
    // in this test, so the panel also has to render without a listener.
    panel->Init({qlm::Variant(r.run), qlm::Variant(std::string())});
    unsetenv("QUILLMAR_DATA_DIR");
    auto& w = *panel->panel();
    EXPECT_EQ(w.cmbLang->count(), 2);
    // The empty text names no view and the list starts with nothing selected; restore() below
    // makes the first choice.
    EXPECT_EQ(w.cmbLang->currentIndex(), -1);
    // The two views still work.
    restore(r.run, "1");
    EXPECT_EQ(panel->viewKind(), 1);
    EXPECT_TRUE(w.wbCode->toPlainText().contains("d5"));
}

TEST_F(CodePanel, ReloadKeepsTheChoicesAndAChangedRunIsSavedBeforeRendering)
{
    coderuns::CodeRun r(0);
    auto& w = open(r.run, "C");
    const int language = w.cmbLang->currentIndex();
    const int renderings = panel->renderings();
    ASSERT_FALSE(w.cmdReloadGramars->isHidden()) << "Code.ReloadGrammars.Visible is True";
    QTest::mouseClick(w.cmdReloadGramars, Qt::LeftButton);
    EXPECT_EQ(w.cmbLang->currentIndex(), language);
    EXPECT_EQ(w.cmbLang->currentText(), "C");
    EXPECT_EQ(panel->renderings(), renderings) << "the view is not rendered again";

    // A change not yet in the file: rendering saves the run first.
    TAL4BaseControl::RunHelper::SetRunParameter("set_gen#Chromosomes", qlm::Variant(77), *r.run);
    r.run->setIsDirty(true);
    chooseLanguage(w, "Karva");
    // A second run object reads the file itself; asking r.run would find 77 whether or not it had
    // been saved.
    TAL4objs::Run reread;
    ASSERT_TRUE(reread.Load(r.path, false));
    EXPECT_EQ(TAL4BaseControl::RunHelper::GetRunParameter("set_gen#Chromosomes", reread, qlm::Variant()).toInt32(), 77);
}
