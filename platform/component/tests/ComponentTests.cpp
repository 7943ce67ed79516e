/*
 * Creates objects by identifier, first from a library linked into the test program and then from
 * one that is loaded on demand, and finally opens a library directly. The tests share the loader
 * state of the process, so their order matters: the one that watches the first load must run
 * before any other that touches ComponentProbe.
 */
#include "qlm/Component.h"
#include "qlm/NativeLibrary.h"
#include "qlm/Variant.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <functional>

namespace {

class IShape {
public:
    virtual ~IShape() = default;
    virtual int corners() const = 0;
};
// Square does not implement this, so asking for it has to fail.
class IColour {
public:
    virtual ~IColour() = default;
};
class Square : public qlm::Object, public IShape {
public:
    int corners() const override { return 4; }
};

// Linked into the test itself: registers without any loading.
QLM_COMPONENT_LIBRARY(InTest)
{
    registry.add<Square>("InTest.Square");
}

TEST(Component, CreatesClassOfLibraryAlreadyInProcessAndQueriesInterfaces)
{
    auto object = qlm::createObject("InTest.Square");
    ASSERT_TRUE(object);
    auto shape = qlm::query<IShape>(object);
    ASSERT_TRUE(shape);
    EXPECT_EQ(shape->corners(), 4);
    // A query for a missing interface gives an empty result, whereas createObjectAs in the next
    // test raises.
    EXPECT_FALSE(qlm::query<IColour>(object));
    // Identifiers are matched without regard to case.
    EXPECT_TRUE(qlm::query<IShape>(qlm::createObject("intest.SQUARE")));
    EXPECT_EQ(qlm::createObjectAs<IShape>("InTest.Square")->corners(), 4);
}

TEST(Component, AskingForAnInterfaceTheObjectLacksIsError430)
{
    try {
        qlm::createObjectAs<IColour>("InTest.Square");
        FAIL() << "expected an error";
    } catch (const qlm::Error& e) {
        EXPECT_EQ(e.number(), 430);
    }
}

// Shows that the library is absent before the first createObject and present after it.
TEST(Component, LoadsLibraryOnFirstUseFromTheLibraryFolder)
{
    const std::string path = qlm::Registry::libraryFolder() + "libComponentProbe.so";
    // With RTLD_NOLOAD, dlopen only reports whether the library is already in the process. A
    // handle here means something loaded the probe earlier.
    EXPECT_EQ(dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD), nullptr) << "probe loaded too early";
    auto object = qlm::createObject("ComponentProbe.Greeter");
    ASSERT_TRUE(object);
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    EXPECT_NE(handle, nullptr) << "probe was not loaded from " << path;
    // Even with RTLD_NOLOAD a successful dlopen adds a reference, which has to be given back.
    if (handle) dlclose(handle);
    // A second object comes from the same registration.
    EXPECT_TRUE(qlm::createObject("ComponentProbe.Greeter"));
}

TEST(Component, MissingLibraryOrClassIsANumberedErrorNamingTheIdentifier)
{
    struct Case {
        const char* progId;
        const char* mentions;
    };
    // The first row fails on the library file, the next two on a class that an available library
    // does not register, and "NoDot" on the form of the identifier itself.
    const Case cases[] = {
        {"NoSuchLibrary.Thing", "libNoSuchLibrary.so not found"},
        {"InTest.Circle", "class not registered"},
        {"ComponentProbe.Missing", "class not registered"},
        {"NoDot", "not of the form"},
        {"../evil.Thing", "not found"},
    };
    for (const auto& c : cases) {
        try {
            qlm::createObject(c.progId);
            ADD_FAILURE() << c.progId << " was created";
        } catch (const qlm::Error& e) {
            EXPECT_EQ(e.number(), qlm::errc::CannotCreateObject) << c.progId;
            // Whatever the cause, the message must repeat the identifier as it was asked for.
            EXPECT_NE(e.description().find(c.progId), std::string::npos) << e.description();
            EXPECT_NE(e.description().find(c.mentions), std::string::npos) << e.description();
            EXPECT_EQ(e.source(), "ComponentRuntime");
        }
    }
}

// Callers append a file name straight to the folder, as the loading test does, so the closing
// separator is part of the contract. The leading one makes the path absolute.
TEST(Component, LibraryFolderEndsWithSeparator)
{
    const auto folder = qlm::Registry::libraryFolder();
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(folder.front(), '/');
    EXPECT_EQ(folder.back(), '/');
}

// Kept after the tests above, which want the probe not yet loaded.
TEST(NativeLibrary, LoadsByAbsolutePathAndBindsExportsOrRaises)
{
    const std::string probe = qlm::NativeLibrary::inLibraryFolder("ComponentProbe");
    EXPECT_EQ(probe, qlm::Registry::libraryFolder() + "libComponentProbe.so");
    EXPECT_EQ(qlm::NativeLibrary::inLibraryFolder("X", "/opt/q/"), "/opt/q/libX.so");

    qlm::NativeLibrary library(probe, "Probe");
    void (*registration)(qlm::Registry*) = nullptr;
    // The export is named after the library given to QLM_COMPONENT_LIBRARY. The pointer is only
    // checked here, not called.
    library.bind(registration, "qlm_register_ComponentProbe");
    EXPECT_NE(registration, nullptr);

    struct Case {
        std::int32_t number;
        // A string and not a character pointer, because one row builds its expected text from the
        // probe path at run time.
        std::string mentions;
        std::function<void()> call;
    };
    const Case cases[] = {
        {qlm::errc::NotFound, "libNoSuch.so", [] { qlm::NativeLibrary(qlm::NativeLibrary::inLibraryFolder("NoSuch"), "Probe"); }},
        // Never through the search path or the current folder.
        {qlm::errc::NotFound, "libComponentProbe.so", [] { qlm::NativeLibrary("libComponentProbe.so", "Probe"); }},
        {qlm::errc::NotFound, "File not found: ", [] { qlm::NativeLibrary("", "Probe"); }},
        {qlm::errc::EntryPointNotFound, "NoSuchExport in " + probe, [&] { library.symbol("NoSuchExport"); }},
    };
    for (const auto& c : cases) {
        try {
            c.call();
            ADD_FAILURE() << c.mentions << ": nothing raised";
        } catch (const qlm::Error& e) {
            EXPECT_EQ(e.number(), c.number) << e.description();
            // The second constructor argument comes back as the error source, for a failed load
            // and for a missing export alike.
            EXPECT_EQ(e.source(), "Probe");
            EXPECT_NE(e.description().find(c.mentions), std::string::npos) << e.description();
        }
    }
}

}  // namespace
