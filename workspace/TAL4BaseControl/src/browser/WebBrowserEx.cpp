/*
 * Shows the report of a run in a text browser panel and lets the user copy or print it. A run
 * arrives through Init or Restore, both of which pass through initRun to ShowRunPage; that builds
 * the text with RunHTMLPage, edits it by element id through HtmlElements and hands it to
 * WriteDocument. Hidden elements carry a mark in the text and are cut out just before display.
 * When building the page fails, the panel falls back to the blank report. Hiding the panel from
 * within the program drops the run.
 */
#include "TAL4BaseControl/browser/WebBrowserEx.h"

#include "CoreUtility/CoreUtility.h"
#include "PrintHelpers/PrintHelpers.h"
#include "TAL4BaseControl/shared/ClipBoardHelpers.h"
#include "TAL4BaseControl/browser/RunHTMLPage.h"
#include "TAL4BaseControl/shared/RunHelper.h"
#include "TAL4BaseControl/shared/Services.h"
#include "TAL4BaseControl/shared/StateHelper.h"
#include "TAL4Utilities/FileShared.h"
#include "TAL4objs/Run.h"
#include "qlm/Error.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QClipboard>
#include <QDate>
#include <QFile>
#include <QHideEvent>
#include <QLocale>
#include <QPainter>
#include <QPrinter>
#include <QTextBrowser>
#include <QTextDocument>
#include <QVBoxLayout>

#include <filesystem>

namespace TAL4BaseControl {

// ---- elements of an HTML text ------------------------------------------------------

namespace {

// The cast matters: passing a negative char, such as a byte of UTF-8 text, to isalnum is
// undefined.
bool isNameChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; }

// The leading space keeps "data-id" from matching, and the closing quote keeps "train_" from
// matching "train_ff". The double-quoted form is searched through the whole text before the
// single-quoted one is tried.
std::size_t findIdAttribute(const std::string& html, const std::string& id, std::size_t from)
{
    for (const std::string& form : {" id=\"" + id + "\"", " id='" + id + "'"}) {
        if (auto at = html.find(form, from); at != std::string::npos) return at;
    }
    return std::string::npos;
}

}  // namespace

// Finds an element by id and returns offsets: open and openEnd enclose the opening tag, close and
// end the closing one. For <p id="a">hi</p> they are 0, 10, 12 and 16. The offsets hold only until
// the text changes, so each edit looks the element up afresh. A missing id, or an element without
// a closing tag, throws error 91.
HtmlElements::Span HtmlElements::find(const std::string& id) const
{
    const std::size_t attr = findIdAttribute(html_, id, 0);
    if (attr == std::string::npos) throw qlm::Error(91, "HtmlElements", "Object variable not set");
    Span s;
    s.open = html_.rfind('<', attr);
    s.openEnd = html_.find('>', attr) + 1;
    std::size_t n = s.open + 1;
    while (n < html_.size() && isNameChar(html_[n])) ++n;
    const std::string tag = html_.substr(s.open + 1, n - s.open - 1);
    // Counts nested tags of the same name, so that an inner closing tag does not end the outer
    // element. For a div holding another div the depth goes 1, 2, 1, 0.
    int depth = 1;
    std::size_t pos = s.openEnd;
    while (depth > 0) {
        const std::size_t lt = html_.find('<', pos);
        if (lt == std::string::npos) throw qlm::Error(91, "HtmlElements", "Object variable not set");
        const bool closing = lt + 1 < html_.size() && html_[lt + 1] == '/';
        const std::size_t nameAt = lt + (closing ? 2 : 1);
        std::size_t e = nameAt;
        while (e < html_.size() && isNameChar(html_[e])) ++e;
        // The lengths must agree as well as the letters, or a "p" would be matched by "pre". The
        // comparison respects case, so opening and closing tags must be written alike.
        if (e - nameAt == tag.size() && html_.compare(nameAt, tag.size(), tag) == 0) {
            depth += closing ? -1 : 1;
            if (depth == 0) {
                s.close = lt;
                s.end = html_.find('>', lt) + 1;
            }
        }
        pos = lt + 1;
    }
    return s;
}

// The way to ask for an id without risk of an exception; the other lookups go through find(),
// which throws when it is absent.
bool HtmlElements::Has(const std::string& id) const { return findIdAttribute(html_, id, 0) != std::string::npos; }

// Looks at the element's own tag alone: an element inside a hidden one still counts as shown.
bool HtmlElements::Shown(const std::string& id) const
{
    const Span s = find(id);
    return html_.substr(s.open, s.openEnd - s.open).find(" data-display=\"none\"") == std::string::npos;
}

// Hiding is a mark in the opening tag, so the content stays in the text and can be shown again.
void HtmlElements::SetDisplay(const std::string& id, bool shown)
{
    const Span s = find(id);
    std::string open = html_.substr(s.open, s.openEnd - s.open);
    const std::string mark = " data-display=\"none\"";
    // An old mark is taken out first, so hiding twice leaves one mark and showing leaves none.
    if (auto at = open.find(mark); at != std::string::npos) open.erase(at, mark.size());
    // Inserted just before the closing bracket and therefore after the id, which is where Text()
    // expects it when it searches backwards.
    if (!shown) open.insert(open.size() - 1, mark);
    html_.replace(s.open, s.openEnd - s.open, open);
}

// The text goes in as markup, so plain values have to be escaped first or passed to SetInnerText.
// Any elements that were inside are lost, along with their ids.
void HtmlElements::SetInnerHTML(const std::string& id, const std::string& html)
{
    const Span s = find(id);
    html_.replace(s.openEnd, s.close - s.openEnd, html);
}

void HtmlElements::SetInnerText(const std::string& id, const std::string& text) { SetInnerHTML(id, HtmlEscape(text)); }

// Returns the text without the hidden elements. The cutting is done on a copy, so this object
// keeps them and SetDisplay can bring them back.
std::string HtmlElements::Text() const
{
    HtmlElements copy(html_);
    const std::string mark = " data-display=\"none\"";
    for (std::size_t at; (at = copy.html_.find(mark)) != std::string::npos;) {
        // The nearest id before the mark belongs to the same tag. The four characters of " id="
        // lead to the opening quote, and the same quote character ends the value, so both quoting
        // styles work.
        const std::size_t idAt = copy.html_.rfind(" id=", at);
        const std::size_t quote = idAt + 4;
        const std::size_t idEnd = copy.html_.find(copy.html_[quote], quote + 1);
        const Span s = copy.find(copy.html_.substr(quote + 1, idEnd - quote - 1));
        // Removes the element with all its content, so hidden elements nested in it go too. The
        // search then starts again from the front, because the offsets have moved.
        copy.html_.erase(s.open, s.end - s.open);
    }
    return copy.html_;
}

// ---- browser helpers -----------------------------------------------------------------

namespace WebBrowserHelper {

// Any failure is swallowed, so a caller cannot tell from here whether the page reached the
// browser.
void WriteDocument(const std::string& html, QTextBrowser& browser)
{
    try {
        // Lets relative names in the page, such as images, be found in the resource folder.
        browser.setSearchPaths({QString::fromStdString(Utility::LocationsHelper().ResourcePath())});
        browser.setHtml(QString::fromStdString(HtmlElements(html).Text()));
        // Has to follow setHtml, which resets the document's title.
        browser.document()->setMetaInformation(QTextDocument::DocumentTitle, QStringLiteral("QLMT"));
        // Lets the new page be painted at once. Other waiting events are handled too, so state
        // held by the panel may have changed when this returns.
        QCoreApplication::processEvents();
    } catch (...) {
    }
}

void PrintDocument(QTextBrowser& browser, const std::string& title, const std::string& dateText, QPrinter& printer,
                   int copies)
{
    PrintTextDocument(*browser.document(), title, dateText, printer, copies);
}

void PrintTextDocument(const QTextDocument& document, const std::string& title, const std::string& dateText,
                       QPrinter& printer, int copies)
{
    if (!printer.isValid()) throw qlm::Error(PrintHelpers::kNoPrinter, "WebBrowserHelper", "No printer is installed.");
    // Works on a clone, since the page size set below would otherwise lay out the document on the
    // screen anew.
    std::unique_ptr<QTextDocument> doc(document.clone());
    // One text is enough to reserve both bands; with neither, the body takes the whole page.
    const bool bands = !title.empty() || !dateText.empty();
    PrintHelpers::printDocument(printer, copies, [&](QPainter& painter, QPrinter& device) {
        const QRectF page = device.pageLayout().paintRectPixels(device.resolution());
        QFont small = painter.font();
        small.setPointSizeF(8);
        const QFontMetricsF metrics(small, &device);
        // Each band is two and a half lines high. The body loses it twice, at the top and at the
        // bottom.
        const double band = bands ? metrics.height() * 2.5 : 0.0;
        const QRectF body(0, band, page.width(), page.height() - 2 * band);
        // The page is laid out as on the screen and scaled to the printer, so
        // that sizes given in pixels print at the size they are seen.
        const double scale = device.resolution() / 96.0;
        // At 600 dots per inch the scale is 6.25, so a body 4500 dots wide is laid out 720 units
        // wide.
        const QSizeF laidOut(body.width() / scale, body.height() / scale);
        doc->setPageSize(laidOut);
        // Counted after the page size is set, because the size decides the page breaks. At least
        // one page is printed, even for an empty document.
        const int pages = std::max(1, doc->pageCount());
        for (int p = 0; p < pages; ++p) {
            // The first page is already open when the painter arrives, so a new one is asked for
            // from the second on.
            if (p > 0 && !device.newPage())
                throw qlm::Error(PrintHelpers::kCannotPrint, "WebBrowserHelper", "A page cannot be started.");
            if (bands) {
                // Saved and restored so that the small font and the pen do not carry over into the
                // body.
                painter.save();
                painter.setFont(small);
                painter.setPen(Qt::black);
                painter.drawText(QRectF(0, 0, page.width(), band), Qt::AlignHCenter | Qt::AlignVCenter,
                                 QString::fromStdString(title));
                painter.drawText(QRectF(0, page.height() - band, page.width(), band), Qt::AlignHCenter | Qt::AlignVCenter,
                                 QString::fromStdString(dateText));
                painter.restore();
            }
            painter.save();
            // The order counts: move to the body's corner in device dots, scale, then shift up in
            // layout units. With a layout height of 900 the third page, p = 2, is shifted by 1800.
            painter.translate(body.left(), body.top());
            painter.scale(scale, scale);
            painter.translate(0, -p * laidOut.height());
            // The clip is in layout units, as the painter is already scaled and shifted. Without
            // it, lines of the neighbouring pages would run into the bands.
            const QRectF clip(0, p * laidOut.height(), laidOut.width(), laidOut.height());
            painter.setClipRect(clip);
            QAbstractTextDocumentLayout::PaintContext context;
            context.clip = clip;
            doc->documentLayout()->draw(&painter, context);
            painter.restore();
        }
    });
}

}  // namespace WebBrowserHelper

// ---- the panel -------------------------------------------------------------------------

class WebBrowserExWidget : public QWidget {
public:
    explicit WebBrowserExWidget(WebBrowserEx& owner) : owner_(&owner) {}
    // Called by the owner's destructor: a widget that has a parent lives on after it and must not
    // call back.
    void detach() { owner_ = nullptr; }

protected:
    void hideEvent(QHideEvent* event) override
    {
        // Spontaneous events come from the window system, for instance when the window is
        // minimised, and keep the run. A hide made by the program itself drops it.
        if (owner_ && !event->spontaneous()) owner_->dropRun();
        QWidget::hideEvent(event);
    }

private:
    // Not owned; null once detach() has been called, so test it before each use.
    WebBrowserEx* owner_;
};

WebBrowserEx::WebBrowserEx()
{
    auto* w = new WebBrowserExWidget(*this);
    w->setObjectName(QStringLiteral("panelRunReport"));
    auto* layout = new QVBoxLayout(w);
    layout->setContentsMargins(0, 0, 0, 0);
    wbBrowser_ = new QTextBrowser(w);
    wbBrowser_->setObjectName(QStringLiteral("wbBrowser"));
    // A click on a link must not make the browser leave the report.
    wbBrowser_->setOpenLinks(false);
    layout->addWidget(wbBrowser_);
    widget_ = w;
    try {
        path_ = TAL4Utilities::FileShared().GetUniqueTempFilePath();
    } catch (...) {
        // An empty path is remembered as the sign of failure: the panel still opens, but
        // ShowRunPage then returns at once.
        path_.clear();
    }
    showBlankReport();
}

WebBrowserEx::~WebBrowserEx()
{
    if (!path_.empty()) {
        // The overload with an error code does not throw, so a file that is missing or locked
        // cannot raise an exception out of the destructor.
        std::error_code ignored;
        std::filesystem::remove(path_, ignored);
    }
    if (widget_) {
        // Detach comes before the delete, because destroying a visible widget can send it a hide
        // event, which would reach an owner already being destroyed.
        static_cast<WebBrowserExWidget*>(widget_.data())->detach();
        // A parent deletes its own children, so the widget is deleted here only when it has none.
        if (!widget_->parent()) delete widget_.data();
    }
}

QWidget* WebBrowserEx::widget() const { return widget_.data(); }

void WebBrowserEx::showBlankReport()
{
    QFile file(QString::fromStdString(Utility::LocationsHelper().ResourcePath() + "Report.htm"));
    if (!wbBrowser_) return;
    // Emptied first, so that when the file cannot be opened the stored text and the cleared view
    // still agree.
    documentHtml_.clear();
    if (file.open(QIODevice::ReadOnly)) {
        documentHtml_ = file.readAll().toStdString();
        WebBrowserHelper::WriteDocument(documentHtml_, *wbBrowser_);
    } else {
        wbBrowser_->clear();
    }
}

void WebBrowserEx::UpdateMRU()
{
    // While a run's report is shown pageKey_ holds the run's path, so an update of the list does
    // not push the report away.
    if (pageKey_ == "TAL") ShowTALPage();
}

void WebBrowserEx::setSuspendEvents(bool RHS) { suspended_ = InterfaceHelpers::UpdateSuspendCount(RHS, suspendCount_); }

// Builds the report in the lettered steps below. Where steps touch the same element the later one
// wins. An exception puts up the blank report and is then passed on to initRun.
void WebBrowserEx::ShowRunPage()
{
    if (path_.empty() || !run_ || !wbBrowser_) return;
    TAL4objs::Run& run = *run_;
    try {
        RunHTMLPage report;
        report.Init(run_);
        // If GetHTML returns an empty text, the first edit below finds no element and throws,
        // which leads to the blank report.
        HtmlElements page(report.GetHTML());
        pageKey_ = run.OriginalPath();
        const bool timeSeries = run.ProblemCategory() == 2;
        const std::string warning = std::string("To see the values of all statistical functions, test the model in the ") +
                                    (timeSeries ? "Predictions" : "Results") + " Panel.";
        // A missing parameter or one that is not a number counts as 0, so the comparisons below
        // treat it as switched off.
        auto number = [&run](const char* key) {
            const qlm::Variant v = RunHelper::GetRunParameter(key, run, qlm::Variant(std::int32_t{0}));
            return RunHelper::ReadsAsNumber(v) ? RunHelper::ToDouble(v) : 0.0;
        };
        // a: the file titles
        page.SetInnerText("TrainingFilePathTitle", timeSeries ? "Time Series:" : "Training File:");
        page.SetDisplay("TestingFilePathTitle", !timeSeries);
        page.SetDisplay("TestingFilePath", !timeSeries);
        page.SetDisplay("TS", timeSeries);
        if (timeSeries) page.SetDisplay("TimeSeriesTestingSamples", TimeSeriesHelpers::IsTimeSeriesTesting(run));
        // b, c: complexity increase and random constants
        page.SetDisplay("ComplexIncrease", number("set_gen#ACIEnabled") == 1);
        page.SetDisplay("NCs", report.UsesRandomConstants());
        // d: testing results
        if (timeSeries) {
            // Only ever hides: for a time series with testing the section stays as the template
            // has it.
            if (number("set_gen#tsIsTesting") == 0) page.SetDisplay("TestingResults", false);
        } else {
            const bool testing = run.GetDataSet(2) != nullptr;
            // Goes over two elements that step a has just shown, and hides them again when the run
            // has no testing set.
            for (const char* id : {"TestingResults", "TestingFilePathTitle", "TestingFilePath"}) page.SetDisplay(id, testing);
        }
        const auto models = run.RunModels();
        if (models && models->count() > 0) {
            // e: the statistics of the current model on each set
            const auto m = models->CurrentModel();
            const bool numeric = RunHelper::IsFFOrTSRun(run);
            // The set number and the prefix travel together, so set 1 addresses "train_ff" and set
            // 2 "test_ff". The template must hold both families of ids.
            for (const auto& [setType, prefix] : {std::pair<int, std::string>{1, "train_"}, {2, "test_"}}) {
                // Without statistics the section's parts are hidden and the warning is filled in;
                // with them the warning alone is hidden. Numeric and classification runs have
                // different parts, and asking for an id the template lacks would throw.
                if (!m->HasStats(setType)) {
                    page.SetDisplay(prefix + "ff", false);
                    if (numeric)
                        for (const char* id : {"outliers", "FFcalce", "adinfotitle"}) page.SetDisplay(prefix + id, false);
                    else
                        for (const char* id : {"confmatrix", "classification"}) page.SetDisplay(prefix + id, false);
                    page.SetInnerHTML(prefix + "warn", HtmlEscape(warning));
                } else {
                    page.SetDisplay(prefix + "warn", false);
                }
            }
            // Applies to category 3 whether or not the statistics exist, so it stands outside the
            // loop.
            if (run.ProblemCategory() == 3) {
                page.SetDisplay("train_FF_calcerrors", false);
                page.SetDisplay("test_FF_calcerrors", false);
            }
        } else {
            // f: no model, no results
            for (const char* id : {"TrainingResults", "TestingResults", "ModelHistoryTitle", "ModelHistory", "ProgramStructure"})
                page.SetDisplay(id, false);
        }
        // The text is kept before WriteDocument cuts the hidden elements out of its own copy.
        documentHtml_ = page.Html();
        WebBrowserHelper::WriteDocument(documentHtml_, *wbBrowser_);
    } catch (...) {
        showBlankReport();
        throw;
    }
}

// A null run is stored and the panel enabled, but the page stays as it was. A qlm::Error is
// offered to ReportError first and goes on to the caller only when that returns false; exceptions
// of other types pass straight through.
void WebBrowserEx::initRun(const std::shared_ptr<TAL4objs::Run>& run)
{
    try {
        run_ = run;
        enabled_ = true;
        if (run_) ShowRunPage();
    } catch (const qlm::Error& e) {
        if (!ReportError(e, "JSWebBrowser", "Init")) throw;
    }
}

qlm::Variant WebBrowserEx::Init(const qlm::VariantArray& params)
{
    std::shared_ptr<TAL4objs::Run> run;
    // An empty parameter list, or an object that is not a run, ends as a null run and not as an
    // error.
    if (!params.empty()) run = std::dynamic_pointer_cast<TAL4objs::Run>(params[0].toObject());
    initRun(run);
    return {};
}

void WebBrowserEx::Restore(qlm::Variant&, qlm::ObjectPtr& pRun, std::string&)
{
    // The handlers only note the failure, and the throw comes after them, so whatever went wrong
    // the caller sees one error number with the cause added when it is known.
    bool failed = false;
    std::string cause;
    try {
        enabled_ = true;
        auto run = std::dynamic_pointer_cast<TAL4objs::Run>(pRun);
        // Null is accepted, but an object of another type is not. This error is caught just below
        // and becomes the cause in the final message.
        if (pRun && !run) throw qlm::Error(13, "WebBrowserEx", "Type mismatch");
        initRun(run);
    } catch (const qlm::Error& e) {
        failed = true;
        cause = e.description();
    } catch (const std::exception& e) {
        failed = true;
        cause = qlm::outsideText(e.what());
    } catch (...) {
        failed = true;
    }
    // What made it fail, when known, on a line of its own.
    if (failed)
        throw qlm::Error(40001, "Curvewright_JSWebBrowser_Restore",
                         cause.empty() ? std::string("The run report cannot be shown.")
                                       : "The run report cannot be shown.\r\n" + cause);
}

void WebBrowserEx::ProcessCommand(const qlm::ObjectPtr&, std::int32_t commandId, qlm::Variant&)
{
    if (commandId != -13) return;
    StateHelper::ApplyRunState(run_);
    StateHelper::ShowRunStatus(run_, 1);
    // shared_from_this() requires that the panel is itself held by a shared_ptr.
    StateHelper::ApplyRunMenuStates(shared_from_this(), run_);
}

void WebBrowserEx::Copy()
{
    if (!Supports(1) || !wbBrowser_) return;
    QClipboard* clipboard = QApplication::clipboard();
    // What the clipboard held before is lost as soon as the checks above have passed; the report
    // goes in as plain text, without its formatting.
    clipboard->clear();
    clipboard->setText(QString::fromStdString(ClipBoardHelpers::GetBrowserText(*wbBrowser_)));
}

void WebBrowserEx::PrintContents()
{
    try {
        // A hidden panel prints nothing and gives no message.
        if (!wbBrowser_ || !widget_ || !widget_->isVisible()) return;
        PrintHelpers::PrintJob job(widget_);
        if (!job.chosen()) return;  // Cancel stays silent
        WebBrowserHelper::PrintDocument(*wbBrowser_, "Quillmar",
                                        QLocale::system().toString(QDate::currentDate(), QLocale::ShortFormat).toStdString(),
                                        job.printer(), job.copies());
    } catch (...) {
        // Whatever is thrown while printing ends here as one message to the user, so the caller
        // does not learn of the failure.
        PrintHelpers::reportFailure(widget_, QString(),
                                    QStringLiteral("Printer error. Please check that the printer is installed and ready."));
    }
}

void WebBrowserEx::Init(const std::shared_ptr<CoreInterfaces::IMRUManager>& pMRU)
{
    mru_ = pMRU;
    ShowTALPage();
}

void WebBrowserEx::Handle(const qlm::ObjectPtr&, const std::shared_ptr<CoreInterfaces::IEventArgs>& args)
{
    if (!args) return;
    const std::int32_t id = args->EventId();
    // These three events lead back to the TAL page; other ids are ignored.
    if (id == -1004 || id == 57600 || id == 57601) ShowTALPage();
}

}  // namespace TAL4BaseControl
