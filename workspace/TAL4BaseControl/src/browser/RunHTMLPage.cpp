/*
 * Builds the HTML report of a run by filling placeholders in a template text chosen by the run's
 * problem category. Init must succeed first: it stores the run and loads the template into text_,
 * and GetHTML throws without it. GetHTML then rewrites text_ step by step: the fixed placeholders,
 * the configured parameter keys, the function table and last the model history. A filled
 * placeholder is gone from text_, so where two steps aim at the same one the earlier wins, and the
 * order of the steps decides what the reader sees. Values are escaped before they go in, because
 * replace() inserts its text as it is.
 */
#include "TAL4BaseControl/browser/RunHTMLPage.h"

#include "CoreInterfaces/Xml.h"
#include "CoreUtility/CoreUtility.h"
#include "TAL4BaseControl/navigator/Navigator.h"
#include "TAL4BaseControl/shared/RunHelper.h"
#include "TAL4BaseControl/shared/Services.h"
#include "TAL4BaseControl/shared/StateHelper.h"
#include "TAL4Utilities/FileShared.h"
#include "TAL4Utilities/RunHelpers.h"
#include "TAL4objs/Run.h"
#include "TAL4UtilitiesUI/DisplayNumbers.h"
#include "TALInterfaces/DataSet.h"
#include "qlm/Error.h"


#include <algorithm>
#include <cmath>
#include <map>

namespace TAL4BaseControl {

namespace {

const char* const kFont = "<font style='FONT-SIZE: 10px' face='Tahoma,sans-serif' size='1'>";
const std::string kCell = std::string("<td>") + kFont;
// A figure's cell: a 15-digit figure stays on one line, never broken at its point.
const std::string kFigure = std::string("<td style='white-space: nowrap'>") + kFont;
const std::string kCentred = std::string("<td width='10%' align='center'>") + kFont;

// The override and its flag live in function-local statics, so they are shared by the whole
// process and outlast any single page object.
std::optional<std::vector<std::string>>& keysOverride()
{
    static std::optional<std::vector<std::string>> value;
    return value;
}
bool& keysOverridden()
{
    static bool value = false;
    return value;
}

std::string numberText(double d)
{
    // A whole number below 1e15 is exact in a double and fits a long long, so 3.0 is written "3"
    // and not "3.0". Fractions, larger values, infinities and NaN take the general form below; the
    // finite test comes first because an infinity equals its own floor.
    if (std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 1e15)
        return std::to_string(static_cast<long long>(d));
    // The general form, as the other views write it: no grouping, a capital E.
    return TAL4UtilitiesUI::DisplayNumbers::General(d);
}

std::string variantNumberText(const qlm::Variant& v)
{
    // A value that does not read as a number keeps its own text instead of turning into 0.
    if (RunHelper::ReadsAsNumber(v)) return numberText(RunHelper::ToDouble(v));
    return v.toText();
}

// The fallback does two jobs: it is handed to the lookup as the default, and it also stands in
// when the value found does not read as a number. Callers can therefore compare the result without
// testing it first.
double parameterNumber(const std::string& key, TAL4objs::Run& run, double fallback = 0)
{
    const qlm::Variant v = RunHelper::GetRunParameter(key, run, qlm::Variant(fallback));
    return RunHelper::ReadsAsNumber(v) ? RunHelper::ToDouble(v) : fallback;
}

std::int32_t wholeNumber(double d)
{
    // The range is tested before the cast, because converting an out-of-range double to an integer
    // is undefined in C++. NaN and infinities raise the same overflow error.
    if (!std::isfinite(d) || d > 2147483647.0 || d < -2147483648.0) throw qlm::Error(6, "", "Overflow");
    // In the default rounding mode halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
    return static_cast<std::int32_t>(std::nearbyint(d));
}

// A null object or one that is not a node list gives an empty vector, not an error. An item
// without text gives an empty key, which replace() later ignores.
std::vector<std::string> keysOfList(const qlm::ObjectPtr& object)
{
    std::vector<std::string> keys;
    if (auto list = std::dynamic_pointer_cast<CoreInterfaces::XmlNodeList>(object))
        for (const pugi::xml_node& node : *list) keys.push_back(node.text().get());
    return keys;
}

// The fitness function the report names: the stored one, or its variant with
// parsimony pressure when the run asks for that.
std::int32_t fitnessFunctionCode(TAL4objs::Run& run)
{
    const std::int32_t code = wholeNumber(parameterNumber("set_ff#ErrorType", run));
    // Any value other than 0 switches to the parsimony variant, so the code returned can differ
    // from the one stored in the run.
    if (parameterNumber("set_ff#WithParsimony", run) != 0)
        return TAL4Utilities::RunHelpers().GetFitnessFunctionWithParsimony(code);
    return code;
}

}  // namespace

// Works one character at a time, so the ampersands it writes are not escaped again: "a<b" becomes
// "a&lt;b". Running it twice over the same text would show the entities to the reader, so escape a
// value once, just before it goes into the page. Both kinds of quote are covered, which lets the
// result stand inside a quoted attribute too.
std::string HtmlEscape(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&#39;"; break;
        default: out += c;
        }
    }
    return out;
}

std::string HtmlEscapeLines(const std::string& text)
{
    // Escaping has to come before the line breaks are turned into tags; the other way round the
    // inserted br tags would be escaped and shown as text.
    const std::string escaped = HtmlEscape(text);
    std::string out;
    for (std::size_t i = 0; i < escaped.size(); ++i) {
        const char c = escaped[i];
        if (c == '\r' || c == '\n') {
            out += "<br>";
            // A CR followed by LF is one break, so the LF is skipped: "a\r\nb" gives one br, while
            // "a\n\nb" gives two.
            if (c == '\r' && i + 1 < escaped.size() && escaped[i + 1] == '\n') ++i;
        } else {
            out += c;
        }
    }
    return out;
}

// Categories 0 and 2, and any value not listed, share the default template. What differs between
// them is settled later by the category switch in FillFixedPlaceholders.
std::string RunHTMLPage::TemplateName(std::int32_t category)
{
    switch (category) {
    case 1: return "RunCL.htm";
    case 3: return "RunLS.htm";
    default: return "RunFF.htm";
    }
}

// The sources are tried in a fixed order: the override, then the navigator's settings, then the
// configuration. No value and an empty list mean different things to GetHTML: without a value it
// returns an empty text, with an empty list it still fills the rest of the page.
std::optional<std::vector<std::string>> RunHTMLPage::RunPageKeys()
{
    if (keysOverridden()) return keysOverride();
    if (auto nav = std::dynamic_pointer_cast<frmTree>(Library::navigator())) {
        const auto& settings = nav->RunPageSettings();
        if (auto it = settings.find("RunMain"); it != settings.end() && it->second.isObject())
            if (auto object = it->second.toObject(); std::dynamic_pointer_cast<CoreInterfaces::XmlNodeList>(object))
                return keysOfList(object);
        // Once a navigator of this type exists its answer is final; the configuration is not
        // asked, even when the settings hold no usable "RunMain" list.
        return std::nullopt;
    }
    if (auto config = Library::configuration())
        if (auto object = config->GetConfig("//configuration/TAL/RunPage/talSetting[@id='0']/item", 1);
            std::dynamic_pointer_cast<CoreInterfaces::XmlNodeList>(object))
            return keysOfList(object);
    return std::nullopt;
}

// Passing no value lifts the override and returns RunPageKeys() to its normal lookup. Passing an
// empty list is still an override, one that names no keys.
void RunHTMLPage::setRunPageKeys(std::optional<std::vector<std::string>> keys)
{
    keysOverridden() = keys.has_value();
    keysOverride() = std::move(keys);
}

// Returns text that is already escaped, so the caller must insert it as it is. Numbers are tidied,
// the "1.#IN" spellings that the Microsoft C runtime uses for infinite and indefinite results
// become "UNDEFINED", other text passes through, and a result left empty is shown as "--".
std::string RunHTMLPage::ParameterText(const std::string& value)
{
    std::string text;
    if (RunHelper::ReadsAsNumber(qlm::Variant(value))) {
        const double d = RunHelper::ToDouble(qlm::Variant(value));
        // Rounding noise around 0, 1 and -1 is dropped: "1e-16" shows as "0", and
        // "0.9999999999999999", about 1.1e-16 short of 1, shows as "1". A value such as 1e-14 lies
        // outside the 0.5e-15 margin and keeps its digits.
        if (std::fabs(d) < 0.5e-15) text = "0";
        else if (std::fabs(d - 1) < 0.5e-15) text = "1";
        else if (std::fabs(d + 1) < 0.5e-15) text = "-1";
        else text = numberText(d);
    } else if (value.starts_with("-1.#IN") || value.starts_with("1.#IN")) {
        text = "UNDEFINED";
    } else {
        text = value;
    }
    return text.empty() ? "--" : HtmlEscape(text);
}

void RunHTMLPage::Init(const std::shared_ptr<TAL4objs::Run>& run)
{
    run_ = run;
    // Cleared before anything can throw, so that a failed Init on a page used before leaves
    // GetHTML refusing to run rather than mixing the new run with the old template.
    ready_ = false;
    if (!run_) throw qlm::Error(91, "Curvewright_RunHTMLPage_Init", "Object variable not set");
    // Read here and kept, because the panel that shows the page asks for it after GetHTML to
    // decide whether the section on constants is visible.
    usesRandomConstants_ = parameterNumber("set_ncs#NCuse", *run_) == 1;
    const std::string path = Utility::LocationsHelper().ResourcePath() + TemplateName(run_->ProblemCategory());
    std::int16_t error = 0;
    text_ = TAL4Utilities::FileShared().GetFileAsString(path, error);
    // The file helper reports failure through the error argument; a positive number is raised as
    // it stands, and ready_ stays false.
    if (error > 0) throw qlm::Error(error, "", "");
    ready_ = true;
}

// Replaces each occurrence in one pass over the old text, building the new one beside it. The
// inserted text is not searched again, so a value that contains its own placeholder cannot loop.
// With X replaced by 12, "aXbX" becomes "a12b12". Matching is by plain text, so a placeholder that
// begins a longer one would also change the longer one.
void RunHTMLPage::replace(const std::string& placeholder, const std::string& with)
{
    // An empty placeholder would be found at every position without moving forward, and the loop
    // below would not end.
    if (placeholder.empty()) return;
    std::string out;
    std::size_t from = 0;
    for (std::size_t at; (at = text_.find(placeholder, from)) != std::string::npos; from = at + placeholder.size())
        out.append(text_, from, at - from).append(with);
    // A match moves the position past a placeholder of at least one character, so 0 here means
    // that nothing was found and text_ can stay untouched.
    if (from == 0) return;
    out.append(text_, from, std::string::npos);
    text_ = std::move(out);
}

// Besides answering, the lookup positions the parameter collection: callers read
// Parameters()->Value() straight after a true result. Do not put another lookup between the test
// and that read.
bool RunHTMLPage::present(const std::string& key) const
{
    const auto parameters = run_->Parameters();
    return parameters && parameters->FindOrdinal(key);
}

// Set type 1 takes the training figure and any other value the testing figure. Numeric runs show
// R-square, the rest show accuracy as a percentage.
std::string RunHTMLPage::StatisticText(bool numeric, std::int32_t setType, TAL4objs::Model& model)
{
    if (numeric)
        return RunHelper::FormatStatValue(numberText(setType == 1 ? model.TrainingRSquare() : model.TestingRSquare()));
    return RunHelper::FormatPercentValue(qlm::Variant(setType == 1 ? model.TrainingAccuracy() : model.TestingAccuracy()));
}

std::string RunHTMLPage::ModelStatisticText(TAL4objs::Model& model, std::int32_t setType)
{
    return StatisticText(RunHelper::IsFFOrTSRun(*run_), setType, model);
}

// Lists the variables a model uses with their counts. For labels A, B and C and the usage d0, d2,
// d0 the result is "A(2), C(1)". The labels are escaped here, so the text goes into the page as it
// is. No data set, no used variable, an unknown key or an exception all give "0".
std::string RunHTMLPage::UsedVariablesText(TAL4objs::Model& model)
{
    std::string text;
    try {
        auto set = qlm::query<TALInterfaces::IDataSet>(run_->GetDataSet(1));
        if (!set) return "0";
        const std::int32_t n = set->TerminalCount();
        std::map<std::string, std::int32_t> counts;
        // Each known variable starts at zero, so that a key missing from the map can be told from
        // one not yet counted.
        for (std::int32_t i = 0; i < n; ++i) counts["d" + std::to_string(i)] = 0;
        for (const std::string& key : model.TerminalUsage()) {
            auto it = counts.find(key);
            if (it == counts.end()) return "0";
            ++it->second;
        }
        // Goes by index and not through the map, whose text order would put d10 before d2.
        for (std::int32_t i = 0; i < n; ++i)
            if (const std::int32_t c = counts["d" + std::to_string(i)]; c > 0)
                text += HtmlEscape(set->GetLabel(i)) + "(" + std::to_string(c) + "), ";
        if (text.ends_with(", ")) text.resize(text.size() - 2);
    } catch (...) {
        // A failure here costs the report one cell and not the whole page.
        return "0";
    }
    if (text.find_first_not_of(" \t") == std::string::npos) return "0";
    return text;
}

// Has to run before GetHTML fills the configured keys. Some placeholders, such as the linking
// function and the error type, are parameter keys as well; filled here first they show a name,
// while the later loop would write the bare code.
void RunHTMLPage::FillFixedPlaceholders()
{
    TAL4objs::Run& run = *run_;
    const bool hasTesting = run.ContainsSet(2);
    replace("<HashCode/>", HtmlEscape(run.Name()));
    if (present("run_gen#Comments"))
        replace("run_gen#Comments", HtmlEscapeLines(run.Parameters()->Value().Value.toText()));
    // Without a testing set the sample count is left blank; the later key loop would otherwise
    // write the parameter's value or "--" there.
    if (!hasTesting) replace("data#test_Samples", "");
    if (present("set_gen#LinkingFunction"))
        replace("set_gen#LinkingFunction",
                HtmlEscape(TAL4objs::FunctionSet::LinkingFunctionName(
                    wholeNumber(RunHelper::ToDouble(run.Parameters()->Value().Value)))));
    if (present("set_ncs#NCtype"))
        replace("set_ncs#NCtype", RunHelper::ToDouble(run.Parameters()->Value().Value) == 1 ? "Floating-Point" : "Integer");
    const std::int32_t code = fitnessFunctionCode(run);
    replace("set_ff#ErrorType", HtmlEscape(RunHelper::FitnessFunctionName(code)));
    // For codes 0, 2, 34 and 36 the placeholder stays, to be filled with the run's own value if
    // its key is configured. For the others the dash written now keeps that value out.
    if (code != 0 && code != 2 && code != 34 && code != 36) replace("set_ff#SelectionRange", "--");
    // The same method for precision and outliers: codes 0 to 3 and 34 to 37 keep their
    // placeholders for the key loop, the others get a dash.
    if (!((code >= 0 && code <= 3) || (code >= 34 && code <= 37))) {
        replace("set_ff#Precision", "--");
        replace("results_status#train_Outliers", "--");
        replace("results_status#test_Outliers", "--");
    }
    replace("evxfile/Path", HtmlEscape(run.OriginalPath()));
    const std::int32_t head = wholeNumber(parameterNumber("set_gen#Head", run));
    const std::int32_t arity = run.FunctionSet()->MaxArity();
    const std::int32_t algorithm = run.Algorithm();
    replace("Run/GeneSize", std::to_string(RunHelper::GeneLength(head, arity, algorithm)));
    const std::string tail = std::to_string(RunHelper::TailLength(head, arity));
    replace("Run/TailSize", tail);
    // Algorithms 0 and 1 show a dash here; for the others the size equals the tail size, so the
    // same text is used.
    replace("Run/DcSize", algorithm == 0 || algorithm == 1 ? std::string("--") : tail);

    const auto models = run.RunModels();
    const std::string trainMax =
        variantNumberText(RunHelper::GetRunParameterNumber("set_calc#train_MaxFitness", run, qlm::Variant(0.0)));
    const std::string testMax =
        variantNumberText(RunHelper::GetRunParameterNumber("set_calc#test_MaxFitness", run, qlm::Variant(0.0)));
    std::shared_ptr<TAL4objs::Model> m;
    if (models && models->count() >= 1) {
        m = models->CurrentModel();
        // With calculation errors on the training set the dashes go in first. The replacements
        // further down then find no placeholder left, so figures from a faulty calculation do not
        // reach the page.
        if (present("results_status#train_CalcErrors") && RunHelper::ToDouble(run.Parameters()->Value().Value) > 0)
            for (const char* p : {"Model/Settings/TrainFit", "Model/Settings/TrainRS",
                                  "Model/Result/TrainClassificationError", "Model/Settings/ForceTrainRS"})
                replace(p, "--");
        if (present("results_status#test_CalcErrors") && RunHelper::ToDouble(run.Parameters()->Value().Value) > 0)
            for (const char* p : {"Model/Settings/TestFit", "Model/Settings/TestRS", "Model/Result/TestClassificationError",
                                  "Model/Settings/ForceTestRS"})
                replace(p, "--");
        replace("Model/Settings/TrainFit", RunHelper::FormatValueOrDash(numberText(m->TrainingFitness())));
        replace("Model/Settings/TrainRS", ModelStatisticText(*m, 1));
        replace("Model/Settings/TrainMaxFit", trainMax);
        const std::int32_t size = m->ProgramSize();
        // A size of zero or below is shown as "0".
        replace("Model/Settings/ProgramSize", size > 0 ? std::to_string(size) : std::string("0"));
        const std::int32_t literals = m->Literals();
        replace("Model/Settings/Literals", literals > 0 ? std::to_string(literals) : std::string("0"));
        replace("Model/Settings/Usage", UsedVariablesText(*m));
        // For a time series the helper decides whether there is testing, not the presence of a
        // testing set. The model must also have been tested on set 2, or its testing figures are
        // dashes.
        const bool canTest = run.ProblemCategory() == 2 ? TimeSeriesHelpers::IsTimeSeriesTesting(run) : hasTesting;
        if (canTest && m->IsTested(2)) {
            replace("Model/Settings/TestFit", RunHelper::FormatValueOrDash(numberText(m->TestingFitness())));
            replace("Model/Settings/TestRS", ModelStatisticText(*m, 2));
        } else {
            replace("Model/Settings/TestFit", "--");
            replace("Model/Settings/TestRS", "--");
        }
        replace("Model/Settings/TestMaxFit", testMax);
    } else {
        replace("Model/Settings/TrainFit", "--");
        replace("Model/Settings/TrainRS", "--");
        // The maximum fitness comes from the run's parameters and not from a model, so it is shown
        // even when the run has no models.
        replace("Model/Settings/TrainMaxFit", trainMax);
        replace("Model/Settings/TestFit", "--");
        replace("Model/Settings/TestRS", "--");
        replace("Model/Settings/TestMaxFit", testMax);
    }

    switch (run.ProblemCategory()) {
    case 0:
        replace("set_ff#Threshold", "--");
        replace("<TestSamplesTitle/>", "Testing Samples:");
        break;
    case 2:
        replace("set_ff#Threshold", "--");  // no classes to round to
        replace("<TestSamplesTitle/>", "Records in Time Series:");
        replace("<PredictionMode/>", parameterNumber("set_gen#tsIsTesting", run) == 1 ? "Testing" : "Prediction");
        break;
    case 1:
    case 3:
        replace("<TestSamplesTitle/>", "Testing Samples:");
        // m is set only when the run holds at least one model, so it is tested before it is used.
        if (run.HasModels() && m) {
            replace("Model/Settings/ForceTrainRS", RunHelper::FormatStatValue(numberText(m->TrainingRSquare())));
            // The error is the complement of the accuracy: 92.5 percent accuracy shows as an error
            // of 7.5.
            replace("Model/Result/TrainClassificationError", RunHelper::FormatPercentage(100 - m->TrainingAccuracy()));
            if (hasTesting) {
                replace("Model/Settings/ForceTestRS", RunHelper::FormatStatValue(numberText(m->TestingRSquare())));
                // The sentinel is tested before the subtraction; otherwise 100 minus the sentinel
                // would be printed as if it were a real error.
                replace("Model/Result/TestClassificationError",
                        !m->IsTested(2) || m->TestingAccuracy() == RunSettingsSentinels::NotApplicable
                            ? std::string("--")
                            : RunHelper::FormatPercentage(100 - m->TestingAccuracy()));
            } else {
                replace("Model/Settings/ForceTestRS", "--");
            }
        } else {
            replace("Model/Settings/ForceTrainRS", "--");
            replace("Model/Settings/ForceTestRS", "--");
        }
        break;
    default: break;
    }
}

// Gives one table row for each checked function. User functions of type ftUDF also need the run's
// own switch, so a checked one is still left out when UDF#UseUDFs is not 1.
std::string RunHTMLPage::FunctionRows()
{
    const bool udfs = parameterNumber("UDF#UseUDFs", *run_) == 1;
    const auto set = run_->FunctionSet();
    const auto items = set->FunctionItems();
    // A negative count is raised to 0 before the cast, since it would turn into a huge unsigned
    // number. The loop also stops at the end of the item list if that is shorter than the count.
    const std::size_t count = static_cast<std::size_t>(std::max(0, set->FunctionsCount()));
    std::string rows;
    for (std::size_t i = 0; i < count && i < items.size(); ++i) {
        const TAL4objs::FunctionItem& item = items[i];
        if (!item.Checked || (item.ItemType == TAL4objs::ftUDF && !udfs)) continue;
        // The name takes what the three narrow columns leave: 70 + 3 x 10.
        rows += std::string("<tr><td width='70%'>") + kFont + HtmlEscape(item.Name) + "</font></td>";
        rows += kCentred + HtmlEscape(item.symbol) + "</font></td>";
        rows += kCentred + std::to_string(item.Weight) + "</font></td>";
        rows += kCentred + std::to_string(item.Arity) + "</font></td></tr>";
    }
    return rows;
}

// Builds one table per shown model: a row of headings, a row of figures and a row with the
// expression across the full width. Notes for the reader are put in front of the tables at the
// end, once it is known whether models were left out or are untested.
std::string RunHTMLPage::ModelHistory(bool withTesting)
{
    const bool numeric = RunHelper::IsFFOrTSRun(*run_);
    const std::string label = numeric ? "R-square" : "Accuracy";
    const std::string header = std::string("<th>") + kFont;
    std::string tables;
    bool untested = false;
    const std::vector<std::shared_ptr<TAL4objs::Model>> all = run_->RunModels()->NewEnum();
    std::vector<std::shared_ptr<TAL4objs::Model>> shown(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(
                                                                                        std::min(all.size(), kShownModels)));
    // Selected models beyond the first kShownModels are added, so the user's choice is not lost to
    // the limit. The start index is taken before the list grows, so no model is added twice.
    for (std::size_t i = shown.size(); i < all.size(); ++i)
        if (all[i]->Selected()) shown.push_back(all[i]);
    for (const auto& mm : shown) {
        tables += "<table width='100%' border='1' align='center' cellpadding=3 cellspacing=0 bgcolor='";
        tables += mm->Selected() ? "#FFFFDD" : "";
        tables += "'>";
        // The header cells go in a row of their own, which the browser does
        // not make up for them.
        tables += "<tr>";
        // These six headings and the two below make eight columns. The cells written for each
        // model and the colspan of the expression row must add up to the same eight.
        for (const char* h : {"Generation", "Program Size", "Literals", "Used Variables", "Training Fitness", "Testing Fitness"})
            tables += header + h + "</font></th>";
        tables += header + "Training " + label + "</font></th>" + header + "Testing " + label + "</font></th></tr>";
        tables += "<tr>" + kCell + std::to_string(mm->Generations()) + "</font></td>";
        tables += kCell + std::to_string(mm->ProgramSize()) + "</font></td>";
        tables += kCell + std::to_string(mm->Literals()) + "</font></td>";
        tables += kCell + UsedVariablesText(*mm) + "</font></td>";
        tables += kFigure + RunHelper::FormatValueOrDash(numberText(mm->TrainingFitness())) + "</font></td>";
        // Each of the three branches writes three cells: testing fitness, training statistic,
        // testing statistic. A model not yet tested gets a red "ne" in its testing cells, and a
        // run without testing gets dashes there.
        if (withTesting && mm->IsTested(2)) {
            tables += kFigure + RunHelper::FormatValueOrDash(numberText(mm->TestingFitness())) + "</font></td>";
            tables += kFigure + StatisticText(numeric, 1, *mm) + "</font></td>";
            tables += kFigure + StatisticText(numeric, 2, *mm) + "</font></td>";
        } else if (withTesting) {
            tables += "<td><font style='FONT-SIZE: 10px' face='Tahoma,sans-serif' color='Red' size='1'>ne</font></td>";
            tables += kFigure + StatisticText(numeric, 1, *mm) + "</font></td>";
            tables += "<td><font style='FONT-SIZE: 10px' face='Tahoma,sans-serif' size='1' color='Red'>ne</font></td>";
            untested = true;
        } else {
            tables += kCell + "--</font></td>" + kFigure + StatisticText(numeric, 1, *mm) + "</font></td>" + kCell +
                      "--</font></td>";
        }
        // The expression is a page of its own; only its body goes into the cell.
        std::string expression = mm->ToHtml();
        // 12 and 14 are the lengths of the opening and closing tags tested here. An expression
        // page of 31 characters keeps its middle 5. A page in another form is inserted whole.
        if (expression.starts_with("<html><body>") && expression.ends_with("</body></html>"))
            expression = expression.substr(12, expression.size() - 12 - 14);
        tables += "</tr><tr><td colspan='8'><font style='FONT-SIZE: 10px' face='Courier,monospace' size='1'>" +
                  expression + "</font></td></tr></table><br>";
    }
    // This note goes in front of the tables first, so the note on untested models, added after it,
    // ends up at the very top.
    if (shown.size() < all.size())
        tables = "<p align='center'><font style='FONT-SIZE: 10px' face='Tahoma,sans-serif' size='1'>The report shows " +
                 std::to_string(shown.size()) + " of the run's " + std::to_string(all.size()) +
                 " models; the History Panel lists them all.</font></p>" + tables;
    if (untested)
        tables = std::string("<p align='center'><font style='FONT-SIZE: 10px' face='Tahoma,sans-serif' size='1' "
                             "color='#ff0000'>") +
                 "To evaluate the accuracy on the testing set, test all the " + "models in the History Panel.</font></p>" +
                 tables;
    return tables;
}

// Fills the template and returns the text. It changes text_ itself, so a later call works on
// placeholders that are already filled; call Init again to start from a fresh template.
std::string RunHTMLPage::GetHTML()
{
    if (!ready_) throw qlm::Error(40101, "Curvewright_RunHTMLPage_GetHTML", "Object uninitialised");
    FillFixedPlaceholders();
    TAL4objs::Run& run = *run_;
    // Time series go by the run's testing flag, other categories by whether a testing set exists.
    const bool withTesting = run.ProblemCategory() == 2 ? parameterNumber("set_gen#tsIsTesting", run) == 1
                                                        : run.ContainsSet(2);
    const auto keys = RunPageKeys();
    // Without a key list the result is an empty text, although the fixed placeholders are filled
    // by now.
    if (!keys) return {};
    const auto parameters = run.Parameters();
    for (const std::string& key : *keys) {
        // A configured key that the run does not hold shows "--", so its placeholder does not
        // appear raw in the page.
        std::string value = "--";
        if (parameters && parameters->FindOrdinal(key)) value = ParameterText(parameters->Value().Value.toText());
        replace(key, value);
    }
    replace("<FunctionSet/>", FunctionRows());
    const auto models = run.RunModels();
    // Without models the history placeholder stays in the text; WebBrowserEx::ShowRunPage hides
    // the history section in that case.
    if (!models || models->count() < 1) return text_;
    replace("<ModelHistory/>", ModelHistory(withTesting));
    return text_;
}

}  // namespace TAL4BaseControl
