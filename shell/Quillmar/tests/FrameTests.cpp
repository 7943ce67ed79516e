// What a person sees of the frame: the menu states of the shipped
// configuration, the toolbar's icons and disabled buttons, and the panes'
// toggles in the View menu.
#include "ShellFixture.h"

#include "Logger.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDockWidget>
#include <QMenu>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

#include <pugixml.hpp>

#include <algorithm>

namespace shelltest {
namespace {

// The shipped configuration with the files it names, in the test's data folder.
void useShippedData(const fs::path& data)
{
    const fs::path source = qlmtest::sourceDir() / "data";
    for (const char* file : {"App.config", "en-us.errors.xml"})
        fs::copy_file(source / file, data / file, fs::copy_options::overwrite_existing);
}

// The command states of one state of the shipped configuration.
std::vector<std::pair<std::int32_t, bool>> shippedState(const char* key)
{
    pugi::xml_document doc;
    EXPECT_TRUE(doc.load_file((qlmtest::sourceDir() / "data" / "App.config").c_str()));
    std::vector<std::pair<std::int32_t, bool>> states;
    for (pugi::xml_node state : doc.child("configuration").child("StateSettings").children("State"))
        if (std::string_view(state.attribute("key").value()) == key)
            for (pugi::xml_node add : state.children("add"))
                states.emplace_back(add.attribute("key").as_int(), std::string_view(add.attribute("value").value()) == "1");
    return states;
}

QToolButton* toolButton(Shell::MainForm& form, std::int32_t id)
{
    auto& toolbar = form.commandBars()->item(2);
    CommandBars::Control* control = toolbar.findControl(id);
    auto* bar = qobject_cast<QToolBar*>(toolbar.widget());
    if (!control || !bar) return nullptr;
    return qobject_cast<QToolButton*>(bar->widgetForAction(control->action()));
}

// The share of a picture's pixels that show a colour (not a grey).
double colourShare(const QImage& picture)
{
    const QImage image = picture.convertToFormat(QImage::Format_ARGB32);
    int coloured = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (QColor::fromRgba(image.pixel(x, y)).hsvSaturation() > 80) ++coloured;
    return double(coloured) / (double(image.width()) * image.height());
}

// The lightness (0 black to 255 white) of a picture's darkest pixel.
int darkest(const QImage& picture)
{
    const QImage image = picture.convertToFormat(QImage::Format_ARGB32);
    int result = 255;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) result = std::min(result, qGray(image.pixel(x, y)));
    return result;
}

TEST_F(ShellTest, TheShippedConfigurationStartsWithTheMenuStatesOfItsDefaultState)
{
    useShippedData(data_);
    ASSERT_EQ(startAsItIs(), 0);
    const auto defaults = shippedState("Default");
    ASSERT_FALSE(defaults.empty());
    for (const auto& [id, on] : defaults) {
        SCOPED_TRACE(id);
        const auto controls = main().commandBars()->findFirstInEachBar(id);
        EXPECT_FALSE(controls.empty()) << "a state names a command the bars do not have";
        for (CommandBars::Control* control : controls) EXPECT_EQ(control->enabled(), on);
    }
    // With no run open, nothing that acts on a run can be chosen: the
    // conversions of the Run menu included.
    auto* menuBar = main().commandBars()->activeMenuBar();
    for (std::int32_t id : {57602, 57603, 57604, 57607, 57634, 1096, 1097, 1138, 1140}) {
        SCOPED_TRACE(id);
        ASSERT_NE(menuBar->findControl(id), nullptr);
        EXPECT_FALSE(menuBar->findControl(id)->enabled());
    }
    // An open run turns them on.
    Shell::Services::instance().stateManager->ApplyState("FileOpen");
    for (std::int32_t id : {57602, 57603, 57604, 1096, 1097, 1138, 1140}) EXPECT_TRUE(menuBar->findControl(id)->enabled()) << id;
}

TEST_F(ShellTest, ToolbarIconsComeFromTheIconThemeOrOurOwnPicturesAndDisabledButtonsLookDisabled)
{
    ASSERT_TRUE(start());
    QApplication::processEvents();
    // Without a desktop icon theme (the offscreen platform has none) the
    // pictures of the data folder stand in.
    struct Icon {
        std::int32_t id;
        const char* file;
    };
    for (const Icon& icon : {Icon{57600, "document-new"}, Icon{57601, "document-open"}, Icon{57603, "document-save"},
                             Icon{57607, "document-print"}, Icon{57634, "edit-copy"}, Icon{1047, "help-contents"}}) {
        SCOPED_TRACE(icon.file);
        QToolButton* button = toolButton(main(), icon.id);
        ASSERT_NE(button, nullptr);
        const QIcon expected(QString::fromStdString((data_ / "icons" / (std::string(icon.file) + ".svg")).string()));
        EXPECT_EQ(button->icon().pixmap(24).toImage(), expected.pixmap(24).toImage());
    }

    // Print and Copy are off with no run open, and look it: a disabled
    // button draws in pale grey only, where the enabled one has colour and
    // dark strokes.
    for (std::int32_t id : {57607, 57634}) {
        SCOPED_TRACE(id);
        QToolButton* button = toolButton(main(), id);
        ASSERT_NE(button, nullptr);
        EXPECT_FALSE(button->isEnabled());
        const QImage disabled = button->grab().toImage();
        main().commands().SetMenuState(id, 1);
        EXPECT_TRUE(button->isEnabled());
        const QImage enabled = button->grab().toImage();
        main().commands().SetMenuState(id, 0);
        EXPECT_FALSE(button->isEnabled());
        EXPECT_LT(darkest(enabled), 100);
        EXPECT_GT(colourShare(enabled), 0.0);
        EXPECT_GE(darkest(disabled), 128);
        EXPECT_EQ(colourShare(disabled), 0.0);
    }
    const auto path = qlmtest::screenshot(*main().window(), "shell-toolbar-disabled-print-copy");
    EXPECT_TRUE(fs::exists(path));
}

TEST_F(ShellTest, AClosedPaneComesBackFromTheViewMenu)
{
    ASSERT_TRUE(start());
    main().window()->show();
    QApplication::processEvents();
    QDockWidget* runs = main().Panes()[0].pane->dockWidget();
    ASSERT_TRUE(runs->isVisible());

    // The user closes the pane with its title bar's close button.
    auto* close = runs->findChild<QAbstractButton*>(QStringLiteral("qt_dockwidget_closebutton"));
    ASSERT_NE(close, nullptr);
    QTest::mouseClick(close, Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_FALSE(runs->isVisible());

    // The View menu lists each pane after its own entries, the closed one unchecked.
    QMenu* view = main().commandBars()->activeMenuBar()->findControl(59393)->parent().menu();
    ASSERT_NE(view, nullptr);
    QStringList entries;
    for (QAction* action : view->actions()) entries << (action->isSeparator() ? QStringLiteral("|") : action->text());
    EXPECT_TRUE(entries.join(QLatin1Char(',')).endsWith(QStringLiteral(",|,S&tatus Bar,|,Runs,Properties")))
        << entries.join(QLatin1Char(',')).toStdString();
    const auto count = view->actions().size();
    QAction* toggle = view->actions()[count - 2];
    EXPECT_TRUE(toggle->isCheckable());
    EXPECT_FALSE(toggle->isChecked());
    EXPECT_TRUE(view->actions()[count - 1]->isChecked());

    // The user opens View and chooses Runs: the pane is back.
    view->popup(main().window()->mapToGlobal(QPoint(40, 40)));
    EXPECT_TRUE(QTest::qWaitForWindowExposed(view));
    const auto menuShot = qlmtest::screenshot(*view, "shell-view-menu-pane-toggles");
    EXPECT_TRUE(fs::exists(menuShot));
    QTest::mouseClick(view, Qt::LeftButton, {}, view->actionGeometry(toggle).center());
    QApplication::processEvents();
    EXPECT_TRUE(runs->isVisible());
    EXPECT_TRUE(toggle->isChecked());
}

TEST_F(ShellTest, TheShippedMainWindowHasTheProgramsIconAndItsScreenshot)
{
    useShippedData(data_);
    ASSERT_EQ(startAsItIs(), 0);
    main().window()->setWindowState(Qt::WindowNoState);
    main().window()->resize(1000, 640);
    QApplication::processEvents();
    EXPECT_FALSE(QApplication::windowIcon().isNull());
    EXPECT_EQ(QApplication::windowIcon().pixmap(48).toImage(),
              QIcon(QString::fromStdString((data_ / "icons" / "quillmar.svg").string())).pixmap(48).toImage());
    const auto path = qlmtest::screenshot(*main().window(), "shell-main-window-icons");
    EXPECT_TRUE(fs::exists(path));
}

}  // namespace
}  // namespace shelltest
