/*
 * Checks the event argument object, whose properties are overloaded pairs: called without an
 * argument they read, with one they write. Values and texts are held as copies, while objects are
 * shared and kept alive by the fields that hold them. Each test makes its own instance, so no
 * state passes between them.
 */
#include "Fixtures.h"

namespace {

using namespace CoreInterfaces;

class Payload : public qlm::Object {};

std::shared_ptr<IEventArgs> newArgs() { return qlm::createObjectAs<IEventArgs>("CoreObjects.EventArgs"); }

TEST(EventArgs, AFreshInstanceHoldsDefaults)
{
    auto args = newArgs();
    EXPECT_EQ(args->EventId(), 0);
    EXPECT_EQ(args->Index(), 0);
    EXPECT_EQ(args->EventName(), "");
    EXPECT_EQ(args->ValueType(), "");
    EXPECT_EQ(args->RetType(), "");
    EXPECT_TRUE(args->value().isEmpty());
    EXPECT_TRUE(args->RetValue().isEmpty());
    EXPECT_FALSE(args->RefValue());
    EXPECT_FALSE(args->Ext());
    EXPECT_FALSE(args->Handled());
}

TEST(EventArgs, KeepsCopiesOfValuesAndSharesObjects)
{
    auto args = newArgs();
    auto payload = std::make_shared<Payload>();
    qlm::VariantArray array;
    // Room for four elements lets the later fourth one be added without moving the array's
    // storage.
    array.reserve(4);
    array.emplace_back(1);
    array.emplace_back("two");
    array.emplace_back(payload);
    args->value(qlm::Variant(array));
    // Changes the caller's array after it was stored; the stored one must still have three
    // elements, with 1 in front.
    array[0] = qlm::Variant(99);
    array.emplace_back(4);
    const auto stored = args->value();
    ASSERT_TRUE(stored.isArray());
    ASSERT_EQ(stored.toArray().size(), 3u);
    EXPECT_EQ(stored.toArray()[0].toInt32(), 1);
    // The object inside the array is the same object.
    EXPECT_EQ(stored.toArray()[2].toObject(), payload);

    // Changing what a getter gave back leaves the stored value alone.
    auto copy = args->value();
    copy.toArray()[1] = qlm::Variant("changed");
    EXPECT_EQ(args->value().toArray()[1].toText(), "two");

    std::string name = "File_Open";
    args->EventName(name);
    name[0] = 'X';
    EXPECT_EQ(args->EventName(), "File_Open");

    args->RetValue(qlm::Variant(42));
    args->RetType("HWND");
    EXPECT_EQ(args->RetValue().toInt32(), 42);
    EXPECT_EQ(args->RetType(), "HWND");
}

TEST(EventArgs, ObjectFieldsKeepTheirObjectsAliveUntilCleared)
{
    auto args = newArgs();
    auto payload = std::make_shared<Payload>();
    // Observes the payload without owning it. Once the local pointer is reset, RefValue and Ext
    // are its only owners, and it must go when the second of them is cleared.
    std::weak_ptr<Payload> watch = payload;
    args->RefValue(payload);
    args->Ext(payload);
    payload.reset();
    EXPECT_FALSE(watch.expired());
    args->RefValue(nullptr);
    EXPECT_FALSE(args->RefValue());
    EXPECT_FALSE(watch.expired());  // still held by Ext
    args->Ext(nullptr);
    EXPECT_TRUE(watch.expired());
}

TEST(EventArgs, NumbersAndFlagsAreStoredAsGiven)
{
    auto args = newArgs();
    // Negative ids must keep their sign.
    args->EventId(-1010);
    args->Index(7);
    args->Handled(true);
    args->ValueType("PATH");
    EXPECT_EQ(args->EventId(), -1010);
    EXPECT_EQ(args->Index(), 7);
    EXPECT_TRUE(args->Handled());
    EXPECT_EQ(args->ValueType(), "PATH");
}

}  // namespace
