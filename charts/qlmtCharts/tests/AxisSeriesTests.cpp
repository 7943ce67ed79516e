// Axes and series: the ring buffer, bulk data, their state texts and the
// positional reading of stored state.
#include "qlmtCharts/Axis.h"
#include "qlmtCharts/Series.h"

#include "qlmtest/Errors.h"

#include <QLocale>

#include <gtest/gtest.h>

using namespace qlmtCharts;
using qlmtest::errorNumber;

namespace {

// Copies the slots in storage order, which after a wrap is not the order of feeding.
std::vector<double> slotsOf(const Series& s)
{
    return s.Values();
}

// Feeds through AddPoint one value at a time, so the ring's position and wrap come about as in
// real use. An empty list leaves the series set up but not ready.
SeriesPtr dripSeries(std::int32_t count, const std::vector<double>& fed)
{
    auto s = std::make_shared<Series>();
    s->Init(count, 0, 10, DripFeed);
    for (double v : fed) s->AddPoint(v);
    return s;
}

}  // namespace

TEST(Series, RingBufferWrapsOverTheOldestSlots)
{
    struct Case {
        std::int32_t count;
        std::vector<double> fed;
        std::vector<double> held;
        std::int32_t lastPoint;
    };
    // In the first case 6 and 7 land on slots 0 and 1, over 1 and 2, and the next write goes to
    // slot 2. Exactly five points fill the ring and bring the position back to 0. With a single
    // slot each point replaces the one before.
    const Case cases[] = {
        {5, {1, 2, 3, 4, 5, 6, 7}, {6, 7, 3, 4, 5}, 2},
        {5, {1, 2, 3, 4, 5}, {1, 2, 3, 4, 5}, 0},
        {5, {1}, {1, 0, 0, 0, 0}, 1},
        {1, {1, 2, 3}, {3}, 0},
        {3, {}, {0, 0, 0}, 0},
    };
    for (const Case& c : cases) {
        const auto s = dripSeries(c.count, c.fed);
        EXPECT_EQ(slotsOf(*s), c.held) << c.count << " fed " << c.fed.size();
        EXPECT_EQ(s->LastPoint(), c.lastPoint);
        // Zeroed slots alone do not count as data; it takes at least one point.
        EXPECT_EQ(s->DataReady(), !c.fed.empty());
    }
}

// Whether a drip feed went round, in memory and in its stored text (texts
// of ten attributes, written before the eleventh, tell it by a lastpoint of
// 0 with every slot filled); the order the chart draws the slots in.
TEST(Series, AWrapIsKeptAndTheSlotsRunFromTheOldest)
{
    // The seven attributes that the drip feed cases share; each case adds the count, the data
    // type, the position and, in two of them, the wrap mark.
    const std::string head = "<series name='s' min='0' max='1' settype='0' drawsec='0' point='0' colour='0' ";
    struct Case {
        const char* what;
        std::string text;
        bool wrapped;
        std::vector<std::int32_t> order;
    };
    // The fourth case has a full ring and position 0, which would be taken for a wrap without the
    // mark; the explicit 0 must win. The last case has the same numbers with set type 1, where no
    // wrap is inferred.
    const Case cases[] = {
        {"ten attributes, a whole turn", head + "count='3' datatype='0' lastpoint='0'>1|2|3</series>", true, {0, 1, 2}},
        {"ten attributes, part of a turn", head + "count='3' datatype='0' lastpoint='2'>1|2|0</series>", false, {0, 1, 2}},
        {"told wrapped", head + "count='3' datatype='0' lastpoint='2' wrapped='1'>4|5|3</series>", true, {2, 0, 1}},
        {"told not wrapped", head + "count='3' datatype='0' lastpoint='0' wrapped='0'>1|2|3</series>", false, {0, 1, 2}},
        {"a bulk series", "<series name='s' min='0' max='1' settype='1' drawsec='0' point='0' colour='0' "
                          "count='3' datatype='0' lastpoint='0'>1|2|3</series>", false, {0, 1, 2}},
    };
    for (const Case& c : cases) {
        Series s;
        s.FromString(c.text);
        EXPECT_EQ(s.Wrapped(), c.wrapped) << c.what;
        std::vector<std::int32_t> order;
        // Asks for each drawing position in turn; slots 2, 0, 1 mean that the value in slot 2 is
        // the oldest.
        for (std::int32_t j = 0; j < s.Count(); ++j) order.push_back(s.SlotOf(j));
        EXPECT_EQ(order, c.order) << c.what;
    }

    // The fourth point overwrites slot 0, which leaves 4, 2, 3 in storage and 1 as the next slot
    // to write.
    const auto turned = dripSeries(3, {1, 2, 3, 4});
    EXPECT_TRUE(turned->Wrapped());
    EXPECT_NE(turned->ToString().find("lastpoint='1' wrapped='1'>4|2|3<"), std::string::npos) << turned->ToString();
    const auto partial = dripSeries(3, {1, 2});
    EXPECT_FALSE(partial->Wrapped());
    EXPECT_EQ(partial->ToString().find("wrapped"), std::string::npos) << "ten attributes, as before";
    turned->Init(3, 0, 1, DripFeed);
    EXPECT_FALSE(turned->Wrapped()) << "a new set-up starts a new line";
    // Three points in three slots have already set the wrap, so the false below can only come from
    // SetData.
    const auto bulk = dripSeries(3, {1, 2, 3});
    bulk->SetData({1, 2});
    EXPECT_FALSE(bulk->Wrapped()) << "a whole array is no ring";
}

// The gate opens for the whole series at once: after one point, slots not yet fed read their
// initial 0, and an index past the buffer starts to raise.
TEST(Series, ValuesReadZeroUntilTheFirstPoint)
{
    Series s;
    s.Init(5, 0, 1, DripFeed);
    EXPECT_EQ(s.GetValue(3), 0);
    EXPECT_EQ(s.GetValue(99), 0);  // not ready: any index reads 0
    s.AddPoint(4.5);
    EXPECT_EQ(s.GetValue(0), 4.5);
    EXPECT_EQ(s.GetValue(3), 0);
    // 9 is the number expected for the subscript error; 5 is the first index past five slots.
    EXPECT_EQ(errorNumber([&] { s.GetValue(5); }), 9);
}

// Three ways to have no buffer: no Init at all, a bulk Init without data, and ClearData after
// feeding.
TEST(Series, AddPointWithoutABufferRaisesAndChangesNothing)
{
    Series fresh;
    EXPECT_EQ(errorNumber([&] { fresh.AddPoint(1); }), 9);

    Series bulk;
    bulk.Init(10, 0, 1, Bulk);
    EXPECT_EQ(errorNumber([&] { bulk.AddPoint(1); }), 9);

    Series cleared;
    cleared.Init(3, 0, 1, DripFeed);
    cleared.AddPoint(1);
    cleared.ClearData();
    EXPECT_FALSE(cleared.DataReady());
    EXPECT_EQ(errorNumber([&] { cleared.AddPoint(2); }), 9);
    // The position left by the one good point survives both ClearData and the failed call.
    EXPECT_EQ(cleared.LastPoint(), 1);
    EXPECT_EQ(cleared.Count(), 3);
}

// The count given to Init and the length of the array are separate: 10 stays the count while three
// values are held, and GetValue goes by the three.
TEST(Series, BulkDataKeepsItsLengthAndTheCount)
{
    Series s;
    s.Init(10, 0, 1, Bulk);
    s.SetData(std::vector<double>{1, 2, 3});
    EXPECT_EQ(s.Count(), 10);
    EXPECT_TRUE(s.DataReady());
    EXPECT_EQ(s.GetValue(2), 3);
    EXPECT_EQ(errorNumber([&] { s.GetValue(5); }), 9);
    // Init of a bulk series leaves its values.
    s.Init(4, 0, 1, Bulk);
    EXPECT_EQ(s.Values().size(), 3u);
    EXPECT_FALSE(s.DataReady());
}

// Feeding must reuse the buffer made by Init, so its address is taken first and compared at the
// end.
TEST(Series, AddPointAllocatesNothing)
{
    Series s;
    s.Init(1000, 0, 1, DripFeed);
    const double* buffer = s.Values().data();
    // Five full turns through 1000 slots, enough to show that a wrap does not reallocate either.
    for (int i = 0; i < 5000; ++i) s.AddPoint(i);
    EXPECT_EQ(s.Values().data(), buffer);
    EXPECT_EQ(s.Values().capacity(), 1000u);
}

TEST(Series, StateTextRoundTripsEveryField)
{
    Series s;
    s.Init(5, -1.5, 1000, DripFeed, true);
    // Holds both kinds of quote, an ampersand and an angle bracket, so the name comes back only if
    // escaping and parsing agree.
    s.setName("Best \"fitness\" <& 'x'");
    // Has the top bit set, so as a signed 32-bit number it is -2147483633, and it must be stored
    // and read with its sign.
    s.setColour(static_cast<std::int32_t>(0x8000000Fu));
    s.setDataType(NonContinuous);
    s.setPoint(ptRound);
    // Seven values for five slots: 6 and 7 replace 1 and 2.25, so the text below starts with them
    // and the position ends at 2.
    for (double v : {1.0, 2.25, 3.0, 0.1, 1e-20, 6.0, 7.0}) s.AddPoint(v);
    const std::string text = s.ToString();
    EXPECT_TRUE(s.IsTypeOf(text)) << text;
    EXPECT_NE(text.find("colour='-2147483633'"), std::string::npos) << text;
    EXPECT_NE(text.find(">6|7|3|0.1|1E-20</series>"), std::string::npos) << text;

    Series back;
    back.FromString(text);
    EXPECT_EQ(back.Name(), s.Name());
    EXPECT_EQ(back.Minimum(), -1.5);
    EXPECT_EQ(back.Maximum(), 1000);
    EXPECT_EQ(back.SetType(), DripFeed);
    EXPECT_TRUE(back.DrawOnSecondaryAxis());
    EXPECT_EQ(back.Point(), ptRound);
    EXPECT_EQ(back.Colour(), s.Colour());
    EXPECT_EQ(back.Count(), 5);
    EXPECT_EQ(back.DataType(), NonContinuous);
    EXPECT_EQ(back.LastPoint(), 2);
    EXPECT_EQ(back.Values(), s.Values());
    EXPECT_TRUE(back.DataReady());
    // Writing the restored series again covers what the single checks leave out, such as the wrap
    // mark.
    EXPECT_EQ(back.ToString(), text);
}

TEST(Series, StateTextOfASeriesWithoutDataIsEmpty)
{
    Series s;
    s.Init(5, 0, 1, DripFeed);
    EXPECT_EQ(s.ToString(), "");
}

// Each text is read over an existing series, to show how far the reading gets and what it leaves
// in place.
TEST(Series, PartialAndDamagedStateTexts)
{
    const std::string head = "<series name='A' min='0' max='1' settype='0' drawsec='0' point='1' colour='255' ";
    struct Case {
        const char* what;
        std::string text;
        std::int32_t count;       // expected
        std::int32_t lastPoint;
        std::vector<double> values;
        bool ready;
    };
    // A refused count leaves the old 9 slots, which the empty values list stands for. A count that
    // is accepted makes a new buffer, filled up to the first bad or missing value, and only a full
    // one is ready. Values beyond the count are ignored, such as the 9 in the second case.
    const Case cases[] = {
        {"three of four values", head + "count='4' datatype='0' lastpoint='3'>1|2|3</series>", 4, 3, {1, 2, 3, 0}, false},
        {"all values", head + "count='3' datatype='0' lastpoint='1'>1|2|3|9</series>", 3, 1, {1, 2, 3}, true},
        {"no content", head + "count='2' datatype='0' lastpoint='0'></series>", 2, 0, {0, 0}, false},
        {"lastpoint past the buffer", head + "count='3' datatype='0' lastpoint='7'>1|2|3</series>", 3, 0, {1, 2, 3}, true},
        {"negative lastpoint", head + "count='3' datatype='0' lastpoint='-4'>1|2|3</series>", 3, 0, {1, 2, 3}, true},
        {"a count of two billion", head + "count='2000000000' datatype='0' lastpoint='0'>1</series>", 9, 0, {}, false},
        {"a negative count", head + "count='-3' datatype='0' lastpoint='0'>1</series>", 9, 0, {}, false},
        {"a value that is no number", head + "count='2' datatype='0' lastpoint='0'>1|x</series>", 2, 0, {1, 0}, false},
    };
    for (const Case& c : cases) {
        // The old state: 9 zeroed slots, not fed yet.
        Series old;
        old.Init(9, 0, 1, DripFeed);
        old.FromString(c.text);
        // The name is set even where the count is refused, because fields are stored as they are
        // read and not undone.
        EXPECT_EQ(old.Name(), "A") << c.what;
        EXPECT_EQ(old.Count(), c.count) << c.what;
        EXPECT_EQ(old.LastPoint(), c.lastPoint) << c.what;
        if (c.values.empty())
            EXPECT_EQ(old.Values().size(), 9u) << c.what;  // nothing re-created
        else
            EXPECT_EQ(old.Values(), c.values) << c.what;
        EXPECT_EQ(old.DataReady(), c.ready) << c.what;
        // The next point lands inside the buffer.
        EXPECT_EQ(errorNumber([&] { old.AddPoint(1); }), 0) << c.what;
    }
}

TEST(Series, AttributesAreReadByPosition)
{
    // The names are swapped; the values land by their place.
    Series s;
    s.FromString("<series min='Q' name='0' max='1' settype='0' drawsec='0' point='0' colour='0' count='1' "
                 "datatype='0' lastpoint='0'>5</series>");
    EXPECT_EQ(s.Name(), "Q");  // the first attribute, whatever its name
    EXPECT_EQ(s.Minimum(), 0);
    EXPECT_EQ(s.Maximum(), 1);
    EXPECT_TRUE(s.DataReady());
    Series t;
    // Neither the element's name nor the attributes' names matter here, only their places: the
    // third attribute is the maximum and the eighth the count of 2.
    t.FromString("<x a='B' b='0' c='2' d='1' e='1' f='0' g='16711680' h='2' i='1' j='1'>1|2</x>");
    EXPECT_EQ(t.Name(), "B");
    EXPECT_EQ(t.Maximum(), 2);
    EXPECT_EQ(t.SetType(), Bulk);
    EXPECT_TRUE(t.DrawOnSecondaryAxis());
    EXPECT_EQ(t.Colour(), 16711680);
    EXPECT_EQ(t.DataType(), NonContinuous);
    EXPECT_EQ(t.LastPoint(), 1);
    EXPECT_TRUE(t.DataReady());
}

TEST(Series, TypeTestIsExactAndCaseSensitive)
{
    Series s;
    EXPECT_TRUE(s.IsTypeOf("<series name='x'"));
    EXPECT_FALSE(s.IsTypeOf("<Series name='x'"));
    EXPECT_FALSE(s.IsTypeOf(" <series name='x'"));
    // Double quotes are valid XML but not what ToString writes, so the plain prefix test refuses
    // them.
    EXPECT_FALSE(s.IsTypeOf("<series name=\"x\""));
}

TEST(Axis, TopLabelText)
{
    // Pins the default locale, so that the expected decimal point does not depend on the machine.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    struct Case {
        const char* format;
        double maximum;
        const char* text;
    };
    // Percent is matched in any case and adds the sign without multiplying: 100 gives 100% and not
    // 10000%. A format such as 0.00 gives an empty label.
    const Case cases[] = {
        {"", 1000, "1000"}, {"", 12345.5, "12345.5"}, {"Percent", 100, "100%"},
        {"PERCENT", 50, "50%"}, {"0.00", 100, ""},
    };
    for (const Case& c : cases) {
        Axis a;
        a.setFormat(c.format);
        a.Init(0, c.maximum);
        EXPECT_EQ(a.MaxValueFormatted(), c.text) << c.format << " " << c.maximum;
    }
}

TEST(Axis, StateTextRoundTripsAndEscapes)
{
    Axis a;
    a.Init(-0.1, 1e6, true);
    a.setName("it's <main>");
    a.setFormat("Percent");
    const std::string text = a.ToString();
    // A search from position 0 that must return 0 is a test for the start of the text. The
    // apostrophe has to be escaped because it would end the single-quoted attribute.
    EXPECT_EQ(text.rfind("<axis min='-0.1' max='1000000' issecax='1' name='it&apos;s &lt;main>' format='Percent'>", 0), 0u)
        << text;
    EXPECT_TRUE(a.IsTypeOf(text));
    Axis b;
    b.FromString(text);
    EXPECT_EQ(b.Minimum(), -0.1);
    EXPECT_EQ(b.Maximum(), 1e6);
    EXPECT_TRUE(b.IsSecondaryAxis());
    EXPECT_EQ(b.Name(), "it's <main>");
    EXPECT_EQ(b.Format(), "Percent");

    // A damaged text sets what it got to, and never raises.
    Axis c;
    c.Init(1, 2);
    // The minimum is taken, the bad maximum ends the reading, and the secondary flag after it is
    // not reached.
    c.FromString("<axis min='5' max='oops' issecax='1'/>");
    EXPECT_EQ(c.Minimum(), 5);
    EXPECT_EQ(c.Maximum(), 2);
    EXPECT_FALSE(c.IsSecondaryAxis());
    // Cut off inside an attribute, so there is nothing to take and the minimum of 5 stays.
    c.FromString("<axis min='");
    EXPECT_EQ(c.Minimum(), 5);
}
