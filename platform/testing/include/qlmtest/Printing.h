#pragma once
// Printing as a person prints, for the tests: the real print dialog answered
// through QTest (the printer chosen from its list, the file name typed, the
// copies set, then Print), a real print queue (a private CUPS server with a
// cups-pdf queue that writes each job as a PDF file into a private folder),
// and what a PDF file holds (its pages and the text of each).
//
//     static qlmtest::CupsServer* cups;           // in SetUpTestSuite
//     cups = new qlmtest::CupsServer;             // starts it
//     if (!cups->installed()) GTEST_SKIP() << cups->skipReason();
//     ASSERT_TRUE(cups->running()) << cups->failure();
//
// The server lives in a folder of its own under /tmp, listens on a Unix
// socket in that folder and on a free port of 127.0.0.1 only, and is stopped
// and removed with the object (also when a test failed). While it runs,
// CUPS_SERVER names its socket, so Qt's CUPS support and the CUPS commands
// talk to it alone; its queue is the default printer.

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace qlmtest {

// How the print dialog is answered.
struct PrintDialogAnswer {
    std::string printer;          // the printer chosen in the list; empty: "Print to File (PDF)"
    std::filesystem::path file;   // the PDF file typed for "Print to File (PDF)"
    int copies = 1;               // typed into "Copies"
    bool cancel = false;          // Cancel instead of Print
};

// Answers every print dialog that opens while it lives (QPrintDialog, the
// dialog of File > Print and of the popup menus' Print). A dialog whose
// controls do not hold what was asked (no such printer, say) is cancelled and
// the reason kept in failure().
class PrintDialogDriver {
public:
    explicit PrintDialogDriver(PrintDialogAnswer answer);
    ~PrintDialogDriver();
    PrintDialogDriver(const PrintDialogDriver&) = delete;
    PrintDialogDriver& operator=(const PrintDialogDriver&) = delete;

    void setAnswer(PrintDialogAnswer answer);
    // The dialogs answered so far, and what went wrong (empty when nothing did).
    int answered() const;
    std::string failure() const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

class CupsServer {
public:
    CupsServer();
    ~CupsServer();
    CupsServer(const CupsServer&) = delete;
    CupsServer& operator=(const CupsServer&) = delete;

    // False when cupsd is not installed (the only reason to skip); why then.
    bool installed() const { return installed_; }
    const std::string& skipReason() const { return skipReason_; }
    // True when the server runs with its queue; else what failed.
    bool running() const { return running_; }
    const std::string& failure() const { return failure_; }

    static constexpr const char* kQueue = "QuillmarPDF";
    const std::filesystem::path& folder() const { return folder_; }
    std::filesystem::path outputFolder() const { return folder_ / "out"; }
    int port() const { return port_; }

    // Removes the PDF files written so far.
    void clearOutput() const;
    // Waits, at most timeout, until the queue has no job left and at least
    // count PDF files are written; returns the files in the order of their
    // jobs (fewer when the time ran out: the reason then in lastWaitFailure()).
    std::vector<std::filesystem::path> waitForPdfs(std::size_t count,
                                                   std::chrono::seconds timeout = std::chrono::seconds(60)) const;
    const std::string& lastWaitFailure() const { return waitFailure_; }
    // The end of the server's error log, for failure messages.
    std::string logTail() const;

private:
    bool start();
    void stop();
    int lp(const std::string& arguments, std::string* output = nullptr) const;

    bool installed_ = false;
    bool running_ = false;
    std::string skipReason_;
    std::string failure_;
    mutable std::string waitFailure_;
    std::filesystem::path folder_;
    std::filesystem::path instanceConfig_;  // cups-pdf's settings of this server's queue
    std::string previousServer_;
    bool hadServer_ = false;
    int port_ = 0;
    int pid_ = 0;
};

// The pages of a PDF file (-1 when pdfinfo cannot read it) and the text of
// one page (1-based) or of all pages (page 0), as pdftotext gives it.
int pdfPages(const std::filesystem::path& pdf);
std::string pdfText(const std::filesystem::path& pdf, int page = 0);
// Renders a page as <output>/screenshots/<name>.png (pdftoppm, 60 dpi) and
// returns the path (empty when pdftoppm failed), so a person can look at it.
std::filesystem::path renderPdfPage(const std::filesystem::path& pdf, int page, const std::string& name);

}  // namespace qlmtest
