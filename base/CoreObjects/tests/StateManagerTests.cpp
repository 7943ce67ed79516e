/*
 * Checks the state manager, which reads named sets of command values from the configuration and
 * tells its subscribers about them. ApplyState sends every command of a state with -100 as the
 * previous value, whereas SetMenuState changes a value of the "Default" state and sends the old
 * and new ones. The fixture loads the configuration, passes it to Init and subscribes two
 * recorders, whose lists of changes the tests compare. Lookups need Init first; subscribing does
 * not.
 */
#include "Fixtures.h"

#include <tuple>

namespace {

using namespace CoreInterfaces;
using fixtures::DataFolder;
using qlmtest::errorNumber;
using Change = std::tuple<std::int32_t, std::int32_t, std::int32_t>;

// 57603 is off in Default and on in ModelReady, which shows whether applying a state alters the
// Default values. 1138 is missing from Default, one state name holds an apostrophe, and Broken has
// its bad value between two good ones.
const char* kStates = R"(<configuration>
  <appSettings/>
  <StateSettings>
    <State key="Default">
      <add key="57600" value="1"/>
      <add key="57601" value="1"/>
      <add key="57603" value="0"/>
    </State>
    <State key="ModelReady">
      <add key="1138" value="1"/>
      <add key="57603" value="1"/>
    </State>
    <State key="It's odd">
      <add key="57607" value="1"/>
    </State>
    <State key="Broken">
      <add key="1200" value="1"/>
      <add key="1201" value="yes"/>
      <add key="1202" value="1"/>
    </State>
  </StateSettings>
</configuration>)";

// Keeps each notification in order of arrival and can be told to fail at one command.
class Recorder : public qlm::Object, public IStateConsumer {
public:
    void Init(const std::shared_ptr<IStateManager>&) override {}
    void StateChanged(std::int32_t id, std::int32_t previous, std::int32_t next) override
    {
        // Recorded before the error is raised, so a failing notification still counts as received.
        changes.emplace_back(id, previous, next);
        if (failOn == id) qlm::raise(1234, "Recorder", "consumer failed");
    }
    std::vector<Change> changes;
    // Zero stands for no failure, as no command in kStates has that id.
    std::int32_t failOn = 0;
};

struct StateFixture : ::testing::Test {
    void SetUp() override
    {
        data.write("App.config", kStates);
        config = fixtures::loadConfig();
        states = qlm::createObjectAs<IStateManager>("CoreObjects.StateManager");
        states->Init(std::dynamic_pointer_cast<qlm::Object>(config));
        // The order matters to the failure test: first is notified before second, so its error
        // keeps second from being called.
        states->Subscribe(first);
        states->Subscribe(second);
    }
    // Declared first and therefore destroyed last, after the objects that were loaded from the
    // folder.
    DataFolder data;
    std::shared_ptr<IConfigurationSettings> config;
    std::shared_ptr<IStateManager> states;
    std::shared_ptr<Recorder> first = std::make_shared<Recorder>();
    std::shared_ptr<Recorder> second = std::make_shared<Recorder>();
};

TEST_F(StateFixture, ApplyingAStateSendsEachCommandWithMinus100ToEveryConsumer)
{
    states->ApplyState("Default");
    const std::vector<Change> expected{{57600, -100, 1}, {57601, -100, 1}, {57603, -100, 0}};
    EXPECT_EQ(first->changes, expected);
    EXPECT_EQ(second->changes, expected);
    EXPECT_EQ(states->CurrentState(), "Default");
}

TEST_F(StateFixture, ApplyStateCurrentResendsTheCurrentStateAndKeepsIt)
{
    states->ApplyState("ModelReady");
    first->changes.clear();
    // "[current]" stands for the state applied last, so CurrentState keeps the real name.
    states->ApplyState("[current]");
    EXPECT_EQ(first->changes, (std::vector<Change>{{1138, -100, 1}, {57603, -100, 1}}));
    EXPECT_EQ(states->CurrentState(), "ModelReady");
    // Applying a state leaves the "Default" values alone.
    EXPECT_FALSE(states->GetMenuState("57603"));
}

TEST_F(StateFixture, CurrentBeforeAnyStateBecomesTheCurrentKeyItself)
{
    // With no state applied there is no name to put in its place, so the text is taken as a state
    // name that matches nothing.
    states->ApplyState("[current]");
    EXPECT_TRUE(first->changes.empty());
    EXPECT_EQ(states->CurrentState(), "[current]");
}

TEST_F(StateFixture, AnUnknownStateNotifiesNothingButBecomesCurrent)
{
    states->ApplyState("NoSuchState");
    EXPECT_TRUE(first->changes.empty());
    EXPECT_EQ(states->CurrentState(), "NoSuchState");
}

TEST_F(StateFixture, KeysWithApostrophesAreLookedUpAsTheyAre)
{
    states->ApplyState("It's odd");
    EXPECT_EQ(first->changes, (std::vector<Change>{{57607, -100, 1}}));
    // Spliced into a query, these would select command 57600 or break it.
    EXPECT_FALSE(states->GetMenuState("x' or @key='57600"));
    // No command has this key with its apostrophe, so the call changes nothing and 57600 stays on.
    EXPECT_NO_THROW(states->SetMenuState("57600'", false));
    EXPECT_TRUE(states->GetMenuState("57600"));
}

TEST_F(StateFixture, SetMenuStateNotifiesOnlyAChangeWithOldAndNewValues)
{
    states->SetMenuState("57600", true);  // already on
    EXPECT_TRUE(first->changes.empty());
    // Default has 57601 on, so this is a real change and is sent as 1 to 0, not with the -100 of
    // ApplyState.
    states->SetBaseMenuState(57601, false);
    EXPECT_EQ(first->changes, (std::vector<Change>{{57601, 1, 0}}));
    EXPECT_EQ(second->changes, (std::vector<Change>{{57601, 1, 0}}));
    EXPECT_FALSE(states->GetBaseMenuState(57601));
    EXPECT_FALSE(states->GetMenuState("57601"));
    states->SetMenuState("57603", true);
    EXPECT_EQ(first->changes.back(), (Change{57603, 0, 1}));
    EXPECT_TRUE(states->GetBaseMenuState(57603));
    // The base forms are the text forms with the id in decimal.
    EXPECT_EQ(states->GetBaseMenuState(57600), states->GetMenuState("57600"));
}

TEST_F(StateFixture, ACommandThatDefaultDoesNotListIsOffAndCannotBeSwitched)
{
    // Only ModelReady lists 1138, and menu states are read from Default alone. Setting it neither
    // adds an entry nor notifies anyone.
    EXPECT_FALSE(states->GetMenuState("1138"));
    states->SetMenuState("1138", true);
    EXPECT_TRUE(first->changes.empty());
    EXPECT_FALSE(states->GetMenuState("1138"));
}

TEST_F(StateFixture, UnsubscribeRemovesTheOldestEntryOfThatConsumerOnly)
{
    states->Subscribe(first);  // twice: notified twice
    states->SetBaseMenuState(57600, false);
    // One change reaches first twice. After one entry is removed, the next change adds a single
    // notification, giving 3, while second has had one for each change, giving 2.
    EXPECT_EQ(first->changes.size(), 2u);
    states->Unsubscribe(first);
    states->Unsubscribe(std::make_shared<Recorder>());  // not subscribed: nothing
    states->SetBaseMenuState(57600, true);
    EXPECT_EQ(first->changes.size(), 3u);
    EXPECT_EQ(second->changes.size(), 2u);
}

TEST_F(StateFixture, FailuresStopTheNotificationAndReachTheCaller)
{
    // A value that is not a whole number: consumers notified before keep it.
    EXPECT_EQ(errorNumber([&] { states->ApplyState("Broken"); }), qlm::errc::TypeMismatch);
    // Values are converted one at a time as they are sent: 1200 has gone out before "yes" fails
    // for 1201, and 1202 is never reached.
    EXPECT_EQ(first->changes, (std::vector<Change>{{1200, -100, 1}}));

    // A consumer's error stops at that consumer; the new value is stored.
    first->changes.clear();
    second->changes.clear();
    first->failOn = 57601;
    EXPECT_EQ(errorNumber([&] { states->SetBaseMenuState(57601, false); }), 1234);
    EXPECT_EQ(first->changes.size(), 1u);
    EXPECT_TRUE(second->changes.empty());
    // The value is stored before the consumers are told, so an error from one of them does not
    // undo it.
    EXPECT_FALSE(states->GetBaseMenuState(57601));
}

TEST(StateManager, LookupsNeedStateDefinitions)
{
    auto states = qlm::createObjectAs<IStateManager>("CoreObjects.StateManager");
    auto recorder = std::make_shared<Recorder>();
    // These work before Init.
    states->Subscribe(recorder);
    states->Unsubscribe(recorder);
    EXPECT_EQ(states->CurrentState(), "");
    states->Init(nullptr);  // none changes nothing
    // 91 is the error for a lookup without state definitions, and a null Init leaves the manager
    // in that condition.
    EXPECT_EQ(errorNumber([&] { states->ApplyState("Default"); }), 91);
    EXPECT_EQ(errorNumber([&] { states->GetMenuState("57600"); }), 91);
    EXPECT_EQ(errorNumber([&] { states->SetMenuState("57600", true); }), 91);
    // The recorder is an object but not a configuration, so Init refuses its type.
    EXPECT_EQ(errorNumber([&] { states->Init(std::make_shared<Recorder>()); }), qlm::errc::TypeMismatch);

    // A configuration without a "Default" state.
    DataFolder data;
    data.write("App.config", "<configuration><StateSettings><State key='Other'/></StateSettings></configuration>");
    auto config = fixtures::loadConfig();
    states->Init(std::dynamic_pointer_cast<qlm::Object>(config));
    // Menu states always come from "Default", so they fail here, while ApplyState needs only the
    // state it is given. The earlier errors did not spoil the manager, which takes this
    // configuration normally.
    EXPECT_EQ(errorNumber([&] { states->GetBaseMenuState(57600); }), 91);
    EXPECT_NO_THROW(states->ApplyState("Other"));
}

}  // namespace
