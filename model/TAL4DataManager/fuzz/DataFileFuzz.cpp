// Delimited text data files as a user gives them: the file check, the parse
// into an in-memory set and the parse into a run-file set, with every
// separator, with and without labels, under a point and a comma locale.
//
// Input: one option byte, then the file's content. Option bits 0-2: the
// separator (value % 6 - 1: none, blank, tab, comma, semicolon, bar), bit 3:
// the first row holds labels, bit 4: a German (comma-decimal) user locale.
#include "DataSetLite.h"
#include "EventArgs.h"
#include "InMemorySet.h"
#include "SharedFunctions.h"
#include "Vellumdb/Vellumdb.h"
#include "qlm/Error.h"
#include "qlmfuzz/FuzzSupport.h"

#include <QLocale>

#include <algorithm>
#include <cstdint>
#include <memory>

using namespace TAL4DataManager;

namespace {

// Reads every event's message, as the data panel does.
class Sink : public TALInterfaces::IDataSetEvents {
public:
    std::size_t seen = 0;
    void BeforeDataCheck(TALInterfaces::IParseEventArgs& e) override { seen += e.Message().size(); }
    void AfterDataCheck(TALInterfaces::IParseEventArgs& e) override { seen += e.Message().size(); }
    void LoadFeedback(TALInterfaces::IParseEventArgs& e) override { seen += e.Message().size(); }
    void BeforeDataLoad(TALInterfaces::IDataSet&, TALInterfaces::IParseEventArgs* e) override
    {
        if (e) seen += static_cast<std::size_t>(e->Rows());
    }
    void AfterDataLoad(TALInterfaces::IDataSet&, TALInterfaces::IParseEventArgs* e) override
    {
        if (e) seen += e->Message().size();
    }
    void DataLoadCancelled(TALInterfaces::IDataSet&, TALInterfaces::IParseEventArgs*) override { ++seen; }
    void RecordParsed(TALInterfaces::IRecordParsedEventArgs& e) override { seen += static_cast<std::size_t>(e.Columns()); }
};

// Reads a bounded part of what a parsed set answers.
template <class Set>
void readBack(Set& set)
{
    const std::int32_t rows = std::min(set.Rows(), 50);
    const std::int32_t columns = std::min(set.Columns(), 50);
    for (std::int32_t c = 0; c < columns; ++c) {
        (void)set.GetLabel(c);
        for (std::int32_t r = 0; r < rows; ++r) (void)set.GetItem(c, r);
    }
}

std::shared_ptr<Vellumdb::IConnection> runFile()
{
    static std::shared_ptr<Vellumdb::IConnection> connection = [] {
        auto c = Vellumdb::createConnection();
        if (!c->Create((qlmfuzz::privateDir() / "run.evx").string())) throw std::runtime_error("cannot open the run file");
        return c;
    }();
    return connection;
}

// Answers every message box at once: the library's messages are not what is fuzzed.
class SilentPrompt : public CoreInterfaces::IPrompt {
public:
    std::int32_t Show(const std::string&, std::int32_t, const std::string&) override { return 1; }
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    qlmfuzz::isolateProcess();
    SharedFunctions::SetPrompt(std::make_shared<SilentPrompt>());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    qlmfuzz::Input input(data, size);
    const std::uint8_t options = input.option();
    const std::int32_t separator = static_cast<std::int32_t>((options & 7) % 6) - 1;
    const bool labels = (options & 8) != 0;
    QLocale::setDefault((options & 16) ? QLocale(QLocale::German, QLocale::Germany)
                                       : QLocale(QLocale::English, QLocale::UnitedStates));
    const std::string content = input.rest();
    const std::string path = (qlmfuzz::privateDir() / "data.txt").string();
    qlmfuzz::writeFile(path, content);
    Sink sink;

    // The check never raises.
    {
        InMemorySet set;
        set.Subscribe(&sink);
        std::int32_t checked = separator;
        std::string message;
        (void)set.IsValidDataSet(path, labels, checked, message);
        set.Unsubscribe(&sink);
    }
    // The in-memory parse of the text.
    {
        auto set = std::make_shared<InMemorySet>();
        set->Subscribe(&sink);
        std::string text = content;
        ParseEventArgs e;
        try {
            set->ParseString(text, separator, labels, 1, 0, &e);
            readBack(*set);
        } catch (const qlm::Error&) {
        }
        set->Unsubscribe(&sink);
    }
    // The parse of the file into a run-file set.
    {
        auto set = std::make_shared<DataSetLite>();
        set->Init({qlm::Variant(std::dynamic_pointer_cast<qlm::Object>(runFile())), qlm::Variant(std::int32_t{1})});
        set->Subscribe(&sink);
        try {
            set->Parse(path, separator, labels, 1, 0);
            readBack(*set);
        } catch (const qlm::Error&) {
        }
        set->Unsubscribe(&sink);
    }
    return 0;
}
