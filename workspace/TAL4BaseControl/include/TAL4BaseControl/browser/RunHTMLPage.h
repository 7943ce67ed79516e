#pragma once
// The HTML text of one run's report: a template chosen by the run's problem
// category ("RunFF.htm", "RunCL.htm", "RunLS.htm" in the resource folder)
// with its placeholders replaced by the run's settings, the statistics of its
// current model, the configured run-parameter keys, a function-set table and
// the model history (one small table per model).
//
// Every text taken from the run (names, comments, paths, labels, parameter
// values) is escaped for HTML before it goes into the page.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace TAL4objs {
class Run;
class Model;
}  // namespace TAL4objs

namespace TAL4BaseControl {

class RunHTMLPage {
public:
    bool UsesRandomConstants() const { return usesRandomConstants_; }
    void setUsesRandomConstants(bool RHS) { usesRandomConstants_ = RHS; }

    // Reads the template of the run's category; raises the read's error
    // number (53 for a missing file, which is never created).
    void Init(const std::shared_ptr<TAL4objs::Run>& run);
    // The filled text; 40101 "Object uninitialised" before a successful Init.
    std::string GetHTML();

    // The template file of a problem category.
    static std::string TemplateName(std::int32_t category);
    // The run-parameter keys the report's configured placeholders stand for:
    // the navigator's run-page list, else the configuration's; none when
    // neither has one.
    static std::optional<std::vector<std::string>> RunPageKeys();
    // Tests set the keys directly (nullopt: back to the configuration).
    static void setRunPageKeys(std::optional<std::vector<std::string>> keys);
    // The text of a parameter value as the report shows it.
    static std::string ParameterText(const std::string& value);
    // The most models whose tables the report holds: a run keeps every
    // model it was given (a long run tens of thousands), and a page of all
    // of them held the window for most of a minute and took gigabytes. The
    // first ones in the collection's order are shown, the selected model
    // too when it comes later, and the page says how many it leaves to the
    // History panel.
    static constexpr std::size_t kShownModels = 200;

private:
    void FillFixedPlaceholders();
    std::string ModelStatisticText(TAL4objs::Model& model, std::int32_t setType);
    std::string StatisticText(bool numeric, std::int32_t setType, TAL4objs::Model& model);
    std::string UsedVariablesText(TAL4objs::Model& model);
    std::string FunctionRows();
    std::string ModelHistory(bool withTesting);
    void replace(const std::string& placeholder, const std::string& with);
    bool present(const std::string& key) const;

    bool usesRandomConstants_ = false;
    std::shared_ptr<TAL4objs::Run> run_;
    std::string text_;
    bool ready_ = false;
};

// Escapes &, <, >, " and ' for HTML text and attribute values.
std::string HtmlEscape(const std::string& text);
// Escaped, then every CR LF pair (and any lone CR or LF) made "<br>".
std::string HtmlEscapeLines(const std::string& text);

}  // namespace TAL4BaseControl
