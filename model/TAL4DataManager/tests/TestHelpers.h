#pragma once
// Helpers of the data-set tests: a locale for the duration of a test, an
// event recorder, and error expectations.

#include "SharedFunctions.h"
#include "TALInterfaces/TALInterfaces.h"
#include "qlm/Error.h"

#include <QLocale>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace dstest {

// Sets the user's locale (QLocale's default) and puts the old one back.
class LocaleScope {
public:
    explicit LocaleScope(const QLocale& locale) : old_(QLocale()) { QLocale::setDefault(locale); }
    ~LocaleScope() { QLocale::setDefault(old_); }

private:
    QLocale old_;
};

inline QLocale english() { return QLocale(QLocale::English, QLocale::UnitedStates); }
inline QLocale german() { return QLocale(QLocale::German, QLocale::Germany); }

// The number of the qlm::Error that body raises (0 when it raises none).
template <class Body>
std::int32_t errorOf(Body body, std::string* description = nullptr, std::string* source = nullptr)
{
    try {
        body();
    } catch (const qlm::Error& error) {
        if (description) *description = error.description();
        if (source) *source = error.source();
        return error.number();
    }
    return 0;
}

// Records every event as "Name" or "Name: message"; hooks may change the
// arguments (to cancel, or set an error).
class EventRecorder : public TALInterfaces::IDataSetEvents {
public:
    std::vector<std::string> events;
    std::vector<std::string> feedback;
    std::vector<std::int32_t> records;
    std::function<void(TALInterfaces::IParseEventArgs&)> onBeforeCheck, onFeedback, onBeforeLoad;
    std::function<void(TALInterfaces::IRecordParsedEventArgs&)> onRecord;
    TALInterfaces::IParseEventArgs* lastArgs = nullptr;
    std::int32_t lastRows = -1, lastColumns = -1;

    void BeforeDataCheck(TALInterfaces::IParseEventArgs& e) override
    {
        events.push_back("BeforeDataCheck");
        if (onBeforeCheck) onBeforeCheck(e);
    }
    void AfterDataCheck(TALInterfaces::IParseEventArgs& e) override
    {
        events.push_back("AfterDataCheck: " + e.Message());
        lastRows = e.Rows();
    }
    void LoadFeedback(TALInterfaces::IParseEventArgs& e) override
    {
        feedback.push_back(e.Message());
        if (onFeedback) onFeedback(e);
    }
    void BeforeDataLoad(TALInterfaces::IDataSet&, TALInterfaces::IParseEventArgs* e) override
    {
        events.push_back(e ? "BeforeDataLoad " + std::to_string(e->Rows()) + "x" + std::to_string(e->Columns())
                           : "BeforeDataLoad");
        if (e && onBeforeLoad) onBeforeLoad(*e);
    }
    void AfterDataLoad(TALInterfaces::IDataSet&, TALInterfaces::IParseEventArgs* e) override
    {
        events.push_back(e ? "AfterDataLoad: " + e->Message() : "AfterDataLoad");
        if (e) {
            lastRows = e->Rows();
            lastArgs = e;
        }
    }
    void DataLoadCancelled(TALInterfaces::IDataSet&, TALInterfaces::IParseEventArgs*) override
    {
        events.push_back("DataLoadCancelled");
    }
    void RecordParsed(TALInterfaces::IRecordParsedEventArgs& e) override
    {
        records.push_back(e.Current());
        lastColumns = e.Columns();
        if (onRecord) onRecord(e);
    }
};

// Keeps the messages the library would show (LabelsAreValid's critical box)
// instead of showing them.
class MessageCatcher {
public:
    std::vector<std::string> messages;
    std::vector<std::int32_t> styles;
    MessageCatcher() : prompt_(std::make_shared<Recorder>(*this)) { TAL4DataManager::SharedFunctions::SetPrompt(prompt_); }
    ~MessageCatcher() { TAL4DataManager::SharedFunctions::SetPrompt(nullptr); }
    MessageCatcher(const MessageCatcher&) = delete;
    MessageCatcher& operator=(const MessageCatcher&) = delete;

private:
    class Recorder : public qlm::Object, public CoreInterfaces::IPrompt {
    public:
        explicit Recorder(MessageCatcher& owner) : owner_(owner) {}
        std::int32_t Show(const std::string& text, std::int32_t style, const std::string&) override
        {
            owner_.messages.push_back(text);
            owner_.styles.push_back(style);
            return CoreInterfaces::MessageBoxAnswer::Ok;
        }

    private:
        MessageCatcher& owner_;
    };
    std::shared_ptr<Recorder> prompt_;
};


// Data files of a few megabytes (160,000 records of three values) with one
// line changed, so that a reader of blocks meets defects past its first
// block and lines longer than a block.
struct LargeFile {
    const char* name;
    int line;  // 0-based line changed, or -1
    std::string replacement;
    bool labels;

    std::string text() const
    {
        std::string content;
        for (int i = 0; i < 160000; ++i) {
            content += i == line ? replacement : std::to_string(i) + ".25," + std::to_string(-i) + ",7";
            content += "\n";
        }
        return content;
    }
};

inline std::vector<LargeFile> largeFiles()
{
    std::string wide;
    for (int i = 0; i < 150000; ++i) wide += (i ? "," : "") + std::to_string(i % 10);
    return {
        {"clean", -1, "", false},
        {"clean with labels", 0, "a,b,c", true},
        {"a semicolon far down", 120000, "1;2,3", false},
        {"a letter far down", 130000, "1,2x,3", false},
        {"a short row far down", 140000, "1,2", false},
        {"doubled separators far down", 140001, "1,,2,3", false},
        {"a carriage return far down", 100000, "1,2,3\r", false},
        {"a line longer than a block", 90000, wide, false},
        {"a labels row longer than a block", 0, wide, true},
        {"a blank line far down", 110000, "", false},
        {"a line of separators far down", 110000, ",,", false},
        {"a line that starts with the separator", 110001, ",1,2,3", false},
        {"no text in the first line", 0, "   ", false},
    };
}

}  // namespace dstest
