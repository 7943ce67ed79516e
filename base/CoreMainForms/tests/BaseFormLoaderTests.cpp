/*
 * Tests the form loader through its registered name and its interfaces, not through its class, so
 * that creation by name is covered too. Each test makes its own Loader and mostly checks the Qt
 * widgets directly, and the Loader's destructor unloads the current window. Errors are compared by
 * number: 91 with no window loaded, 438 for a member the window lacks and 0 where the call raises
 * nothing.
 */
#include "CoreInterfaces/CoreInterfaces.h"
#include "CoreInterfaces/Window.h"
#include "qlm/Component.h"
#include "qlmtest/Errors.h"
#include "qlmtest/TestSupport.h"

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

using namespace CoreInterfaces;

using qlmtest::errorNumber;

// Holds one loader object and what its last successful load answered. The destructor disposes, so
// a window left by a failed assertion is unloaded as well; only the window loaded last is covered.
struct Loader {
    Loader() : object(qlm::createObject("CoreMainForms.BaseFormLoader")) {}
    ~Loader() { as<IDisposable>().Dispose(); }
    template <class I>
    I& as()
    {
        // The reference is used after the pointer from require is gone, so it relies on object
        // keeping the instance alive.
        return *qlm::require<I>(object, typeid(I).name());
    }
    QWidget* load(const std::string& name, bool show, const qlm::ObjectPtr& parent = nullptr)
    {
        loaded = as<IFormLoader>().Load(name, parent, show);
        auto window = qlm::query<IWindow>(loaded);
        return window ? window->widget() : nullptr;
    }
    qlm::ObjectPtr object;
    qlm::ObjectPtr loaded;
};

QString labelText(QWidget& window, const char* name)
{
    auto* label = window.findChild<QLabel*>(name);
    return label ? label->text() : QStringLiteral("<no label %1>").arg(name);
}

// How much of the picture is not the background: a blank picture is a fault.
double paintedShare(const QImage& image, QRgb background)
{
    // Samples every fourth pixel both ways and divides by the number of samples: a 500 x 300 image
    // gives 125 * 75 = 9375.
    int painted = 0;
    for (int y = 0; y < image.height(); y += 4)
        for (int x = 0; x < image.width(); x += 4)
            if (image.pixel(x, y) != background) ++painted;
    return painted / ((image.width() / 4.0) * (image.height() / 4.0));
}

TEST(BaseFormLoader, LoadsTheSplashWindowWithoutOwnerAndItsVersion)
{
    Loader loader;
    QWidget* splash = loader.load("frmsplash", true);
    ASSERT_TRUE(splash);
    EXPECT_TRUE(splash->isVisible());
    EXPECT_EQ(splash->parentWidget(), nullptr);
    EXPECT_EQ(splash->objectName(), "frmSplash");
    const QString version = labelText(*splash, "lblVersion");
    EXPECT_TRUE(QRegularExpression(R"(^Ver\. (0|[1-9]\d*)\.(0|[1-9]\d*)\.(0|[1-9]\d*)$)").match(version).hasMatch())
        << version.toStdString();
    EXPECT_EQ(version.toStdString(), std::string("Ver. ") + QUILLMAR_VERSION);
    EXPECT_EQ(labelText(*splash, "lblEdition"), "Standard Edition");
    EXPECT_FALSE(labelText(*splash, "Label1").isEmpty());
    ASSERT_TRUE(splash->findChild<QLabel*>("Image1"));
    EXPECT_FALSE(splash->findChild<QLabel*>("Image1")->pixmap().isNull());

    const auto shot = qlmtest::screenshot(*splash, "frmSplash");
    QImage image(QString::fromStdString(shot.string()));
    ASSERT_FALSE(image.isNull());
    // The image is in device pixels, so the widget's size is scaled: at a ratio of 2, 500 x 300
    // becomes 1000 x 600.
    EXPECT_EQ(image.size(), splash->size() * splash->devicePixelRatio());
    // The picture takes 190 of the 300 rows, about 63 percent, so more than half must differ from
    // white if it was painted.
    EXPECT_GT(paintedShare(image, qRgb(255, 255, 255)), 0.5);
}

TEST(BaseFormLoader, Caption2WritesTheEditionLabel)
{
    Loader loader;
    QWidget* splash = loader.load("FRMSPLASH", false);
    ASSERT_TRUE(splash);
    EXPECT_FALSE(splash->isVisible());
    auto& setter = loader.as<IBaseSetter>();
    // Caption2 is a declared property of the window, so the call passes through callByName to
    // setCaption2 and ends in the label.
    setter.SetValue("Caption2", qlm::Variant("Evaluation Edition"), CallKind::PropertyLet, {});
    EXPECT_EQ(labelText(*splash, "lblEdition"), "Evaluation Edition");
    EXPECT_EQ(setter.GetValue("Caption2", CallKind::PropertyGet, {}).toText(), "Evaluation Edition");
}

TEST(BaseFormLoader, LoadsAHiddenPaneWhoseButtonFillsIt)
{
    Loader loader;
    QWidget* pane = loader.load("FrmBasePane", false);
    ASSERT_TRUE(pane);
    EXPECT_FALSE(pane->isVisible());
    auto* button = pane->findChild<QPushButton*>("Command1");
    ASSERT_TRUE(button);
    // The sizes differ in both directions from each other and from the starting 240 x 320, so a
    // button that kept an old geometry is caught.
    for (QSize size : {QSize(120, 400), QSize(300, 180)}) {
        pane->resize(size);
        pane->show();
        QApplication::processEvents();
        EXPECT_EQ(button->geometry(), QRect(QPoint(0, 0), size));
    }
    const auto shot = qlmtest::screenshot(*pane, "frmBasePane");
    EXPECT_FALSE(QImage(QString::fromStdString(shot.string())).isNull());
}

TEST(BaseFormLoader, ShownWithAParentTheWindowIsOwnedByIt)
{
    Loader owner;
    QWidget* pane = owner.load("frmBasePane", true);
    // A second loader is needed because each one tracks a single window.
    Loader loader;
    QWidget* splash = loader.load("frmSplash", true, owner.loaded);
    ASSERT_TRUE(pane && splash);
    EXPECT_EQ(splash->parentWidget(), pane);
    // A widget with a parent is normally embedded in it; the Qt::Window flag given by Load keeps
    // it a window of its own.
    EXPECT_TRUE(splash->isWindow());
    EXPECT_TRUE(splash->isVisible());
    // The owned window goes first: disposing the owner deletes it too.
    loader.as<IDisposable>().Dispose();
}

TEST(BaseFormLoader, UnknownClassNamesLeaveTheWindowAsItWas)
{
    Loader loader;
    EXPECT_EQ(errorNumber([&] { loader.load("frmNoSuch", true); }), 91);
    EXPECT_FALSE(loader.loaded);
    QWidget* pane = loader.load("frmBasePane", false);
    // The unknown name answers the pane loaded before, and Show still applies to it, which is why
    // it becomes visible.
    EXPECT_EQ(loader.load("frmNoSuch", true), pane);
    EXPECT_TRUE(pane->isVisible());
}

TEST(BaseFormLoader, NeedsAWindowForHandlesAndMembers)
{
    Loader loader;
    auto& setter = loader.as<IBaseSetter>();
    EXPECT_EQ(errorNumber([&] { loader.as<IFormLoader>().hWnd(); }), 91);
    EXPECT_EQ(errorNumber([&] { setter.SetValue("windowTitle", qlm::Variant("x"), CallKind::PropertyLet, {}); }), 91);
    EXPECT_EQ(errorNumber([&] { setter.GetValue("windowTitle", CallKind::PropertyGet, {}); }), 91);
    // Call kind 0 does nothing, window or not.
    EXPECT_EQ(errorNumber([&] { setter.SetValue("windowTitle", qlm::Variant("x"), 0, {}); }), 0);
    EXPECT_TRUE(setter.GetValue("windowTitle", 0, {}).isEmpty());
}

TEST(BaseFormLoader, HandlesArePositiveStableAndDistinct)
{
    Loader first;
    Loader second;
    first.load("frmBasePane", false);
    second.load("frmSplash", false);
    const std::int32_t a = first.as<IFormLoader>().hWnd();
    const std::int32_t b = second.as<IFormLoader>().hWnd();
    EXPECT_GT(a, 0);
    EXPECT_GT(b, 0);
    EXPECT_NE(a, b);
    EXPECT_EQ(first.as<IFormLoader>().hWnd(), a);
    // The same id as the window's own handle.
    EXPECT_EQ(windowHandle(qlm::query<IWindow>(first.loaded)->widget()), a);
    // A window whose id the shell gave keeps it.
    Loader third;
    // hWnd becomes a dynamic property here, and hWnd() must answer its value.
    third.load("frmBasePane", false)->setProperty("hWnd", 4242);
    EXPECT_EQ(third.as<IFormLoader>().hWnd(), 4242);
}

TEST(BaseFormLoader, CallsTheWindowsMembersByNameAndCallKind)
{
    Loader loader;
    QWidget* pane = loader.load("frmBasePane", true);
    auto& setter = loader.as<IBaseSetter>();
    setter.SetValue("windowTitle", qlm::Variant("Runs"), CallKind::PropertyLet, {});
    EXPECT_EQ(pane->windowTitle(), "Runs");
    // Kind 0 returns before the value is converted, so text for a number raises nothing.
    setter.SetValue("width", qlm::Variant("not a number"), 0, {});
    EXPECT_EQ(setter.GetValue("windowTitle", CallKind::PropertyGet, {}).toText(), "Runs");
    // A method with one argument, and one with a result and none.
    setter.SetValue("setWindowTitle", qlm::Variant("Models"), CallKind::Method, {});
    EXPECT_EQ(pane->windowTitle(), "Models");
    EXPECT_TRUE(setter.GetValue("close", CallKind::Method, {}).toBool());
    EXPECT_FALSE(pane->isVisible());
    // Other call kinds answer empty.
    EXPECT_TRUE(setter.GetValue("windowTitle", CallKind::PropertyLet, {}).isEmpty());
    // Members the window does not have.
    EXPECT_EQ(errorNumber([&] { setter.GetValue("NoSuchMember", CallKind::PropertyGet, {}); }), 438);
    EXPECT_EQ(errorNumber([&] { setter.SetValue("NoSuchMember", qlm::Variant(1), CallKind::PropertyLet, {}); }), 438);
    EXPECT_EQ(errorNumber([&] { setter.GetValue("NoSuchMethod", CallKind::Method, {}); }), 438);
    EXPECT_EQ(errorNumber([&] { setter.SetValue("width", qlm::Variant(5), CallKind::PropertyLet, {}); }), 438);  // read-only
    EXPECT_EQ(errorNumber([&] { setter.SetValue("minimumWidth", qlm::Variant("wide"), CallKind::PropertyLet, {}); }),
              qlm::errc::TypeMismatch);
    // Text that reads as a number converts to the property's int, unlike "wide" above.
    setter.SetValue("minimumWidth", qlm::Variant("150"), CallKind::PropertyLet, {});
    EXPECT_EQ(pane->minimumWidth(), 150);
}

TEST(BaseFormLoader, ExistsAnswersByCallKindOnly)
{
    Loader loader;
    auto& setter = loader.as<IBaseSetter>();
    // 3 and -1 are not call kinds, yet they answer true, since only 0 is told apart.
    for (std::int32_t kind : {1, 2, 4, 8, 3, -1}) EXPECT_TRUE(setter.Exists("anything", kind)) << kind;
    EXPECT_FALSE(setter.Exists("windowTitle", 0));
}

TEST(BaseFormLoader, AcceptsAndIgnoresEventsAndKeepsItsKey)
{
    Loader loader;
    auto& sink = loader.as<IEventSink>();
    sink.key("K12");
    EXPECT_EQ(sink.key(), "K12");
    loader.load("frmSplash", false);
    EXPECT_NO_THROW(sink.Handle(nullptr, nullptr));
}

TEST(BaseFormLoader, DisposeUnloadsTheWindow)
{
    Loader loader;
    QPointer<QWidget> pane = loader.load("frmBasePane", true);
    auto window = qlm::query<IWindow>(loader.loaded);
    loader.as<IDisposable>().Dispose();
    EXPECT_TRUE(pane.isNull());
    // The WindowRef outlives the window and answers null, because it holds a QPointer.
    EXPECT_EQ(window->widget(), nullptr);
    EXPECT_EQ(errorNumber([&] { loader.as<IFormLoader>().hWnd(); }), 91);
    // A second Dispose finds window_ null and does nothing, and the destructor's call at the end
    // relies on that.
    EXPECT_NO_THROW(loader.as<IDisposable>().Dispose());
}

TEST(BaseFormLoader, ASecondLoadKeepsTheFirstWindowLoaded)
{
    Loader loader;
    QPointer<QWidget> first = loader.load("frmBasePane", false);
    QPointer<QWidget> second = loader.load("frmBasePane", false);
    EXPECT_NE(first, second);
    loader.as<IDisposable>().Dispose();
    EXPECT_TRUE(second.isNull());
    ASSERT_FALSE(first.isNull());
    // The loader let go of this window at the second load and it has no parent, so the test has to
    // delete it.
    delete first.data();
}

}  // namespace
