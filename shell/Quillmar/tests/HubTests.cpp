// The event hub on its own: order, keys, indexes and the snapshot delivery.
#include "Hub.h"

#include "qlm/Component.h"
#include "qlmtest/Errors.h"

#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include <functional>

namespace {

using namespace CoreInterfaces;

// A subscriber that writes its name into a list shared with the test, so one list shows the order
// of visits across several sinks. The name goes in first, then Handled is set if asked for, then
// onHandle runs, so nested visits land after the outer one.
class Sink : public qlm::Object, public IEventSink {
public:
    explicit Sink(std::string name, std::vector<std::string>* visits) : name_(std::move(name)), visits_(visits) {}
    void SetHub(const std::shared_ptr<IHub>& pHub) override { hub = pHub; ++setHubCalls; }
    void Handle(const qlm::ObjectPtr&, const std::shared_ptr<IEventArgs>& args) override
    {
        visits_->push_back(name_);
        if (handles) args->Handled(true);
        if (onHandle) onHandle();
    }
    std::string key() const override { return key_; }
    void key(const std::string& RHS) override
    {
        // With keepsKey false the given key is dropped and key() stays as it was, which gives two
        // such sinks the same key.
        if (keepsKey) key_ = RHS;
    }

    // Weak, so that a sink does not keep the hub alive.
    std::weak_ptr<IHub> hub;
    int setHubCalls = 0;
    bool handles = false;
    bool keepsKey = true;
    std::function<void()> onHandle;

private:
    std::string name_;
    std::vector<std::string>* visits_;
    std::string key_;
};

class HubTest : public ::testing::Test {
protected:
    // Subscribes at once, so the order of the calls in a test is the order of subscription.
    std::shared_ptr<Sink> sink(const std::string& name)
    {
        auto s = std::make_shared<Sink>(name, &visits);
        hub->Subscribe(s);
        return s;
    }
    // Made anew for each test, which is why keys can be expected from subs0 and indexes from 1.
    std::shared_ptr<Shell::Hub> hub = std::make_shared<Shell::Hub>();
    std::vector<std::string> visits;
};

TEST_F(HubTest, DeliversNewestFirstSkipsTheSenderAndStopsWhenHandled)
{
    auto a = sink("a");
    auto b = sink("b");
    auto c = sink("c");
    auto args = hub->CreateArgs(1, "x");
    // Newest first would be c, b, a; b is the sender and is left out, which gives c, a.
    hub->SendEvent(b, args);
    EXPECT_THAT(visits, ::testing::ElementsAre("c", "a"));
    visits.clear();
    b->handles = true;
    // No sender this time, so b is visited as well; it marks the event handled and a is not
    // reached.
    hub->SendEvent(nullptr, hub->CreateArgs(2, "y"));
    EXPECT_THAT(visits, ::testing::ElementsAre("c", "b"));
}

TEST_F(HubTest, KeysAndIndexesCountUpAndAreNeverReused)
{
    auto a = sink("a");
    auto b = sink("b");
    hub->Unsubscribe(b);
    // The removal of b leaves subs1 free, yet c gets subs2.
    auto c = sink("c");
    EXPECT_EQ(a->key(), "subs0");
    EXPECT_EQ(b->key(), "subs1");
    EXPECT_EQ(c->key(), "subs2");
    EXPECT_EQ(a->setHubCalls, 1);
    auto first = hub->CreateArgs(1, "x");
    auto second = hub->CreateArgs(1, "x");
    EXPECT_EQ(first->ValueType(), "");
    hub->SendEvent(nullptr, first);
    hub->SendEvent(nullptr, second);
    EXPECT_EQ(first->Index(), 1);
    EXPECT_EQ(second->Index(), 2);
    EXPECT_EQ(qlmtest::errorNumber([&] { hub->Unsubscribe(b); }), qlm::errc::InvalidProcedureCall);
}

TEST_F(HubTest, SubscribingTwiceChangesNothing)
{
    auto a = sink("a");
    hub->Subscribe(a);
    EXPECT_EQ(a->key(), "subs0");
    EXPECT_EQ(hub->count(), 1u);
    hub->SendEvent(nullptr, hub->CreateArgs(1, "x"));
    EXPECT_THAT(visits, ::testing::ElementsAre("a"));
}

TEST_F(HubTest, ASinkThatDoesNotKeepItsKeyIsRefusedUnderATakenKey)
{
    auto forgetful = [&](const std::string& name) {
        auto s = std::make_shared<Sink>(name, &visits);
        s->keepsKey = false;
        return s;
    };
    auto first = forgetful("first");
    hub->Subscribe(first);
    auto second = forgetful("second");
    // The first sink already holds the key that the second still reports. The refusal comes before
    // SetHub, as the count of 0 shows.
    EXPECT_EQ(qlmtest::errorNumber([&] { hub->Subscribe(second); }), qlm::errc::KeyAlreadyExists);
    EXPECT_EQ(second->setHubCalls, 0);
    hub->SendEvent(nullptr, hub->CreateArgs(1, "x"));
    EXPECT_THAT(visits, ::testing::ElementsAre("first"));
}

TEST_F(HubTest, ASubscriberThatUnsubscribesDuringADeliveryIsNeitherRevisitedNorACrash)
{
    auto a = sink("a");
    auto b = sink("b");
    auto c = sink("c");
    auto d = sink("d");
    // c removes itself and a while it handles the event.
    c->onHandle = [&] {
        hub->Unsubscribe(c);
        hub->Unsubscribe(a);
    };
    // A subscriber added during the delivery is not visited by it.
    std::shared_ptr<Sink> late;
    d->onHandle = [&] { late = sink("late"); };
    hub->SendEvent(nullptr, hub->CreateArgs(1, "x"));
    // d subscribes late, c removes a before its turn, and b is still visited although the list
    // changed twice.
    EXPECT_THAT(visits, ::testing::ElementsAre("d", "c", "b"));
    visits.clear();
    hub->SendEvent(nullptr, hub->CreateArgs(2, "y"));
    EXPECT_THAT(visits, ::testing::ElementsAre("late", "d", "b"));
}

TEST_F(HubTest, ANestedEventIsDeliveredWholeBeforeTheOuterOneGoesOn)
{
    auto a = sink("a");
    auto b = sink("b");
    bool nested = false;
    b->onHandle = [&] {
        // Without this guard b would answer its own inner event with another one without end.
        if (nested) return;
        nested = true;
        auto inner = hub->CreateArgs(2, "inner");
        hub->SendEvent(nullptr, inner);
        EXPECT_EQ(inner->Index(), 2);
    };
    hub->SendEvent(nullptr, hub->CreateArgs(1, "outer"));
    // The outer event reaches b, whose handler sends the inner one to b and a; then the outer one
    // goes on to a.
    EXPECT_THAT(visits, ::testing::ElementsAre("b", "b", "a", "a"));
}

}  // namespace
