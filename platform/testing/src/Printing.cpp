/*
 * Lets tests print and look at the result. PrintDialogDriver polls on a timer for a visible print
 * dialog and fills it in with simulated keys and clicks, so it works while the tested code waits
 * inside the dialog. CupsServer starts a print server of its own in a temporary folder, adds a
 * queue that writes PDF files, and points this process to it through CUPS_SERVER; stop undoes
 * this. Tests then collect the files with waitForPdfs and read them through pdfText or
 * renderPdfPage.
 */
#include "qlmtest/Printing.h"

#include "qlmtest/TestSupport.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPointer>
#include <QPrintDialog>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <arpa/inet.h>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <fstream>
#include <netinet/in.h>
#include <pwd.h>
#include <grp.h>
#include <regex>
#include <signal.h>
#include <sstream>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace qlmtest {

namespace fs = std::filesystem;

namespace {

// The command's exit status; its output (standard output and errors) in output.
int shell(const std::string& command, std::string* output)
{
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (!pipe) return -1;
    std::string text;
    char buffer[4096];
    while (const std::size_t n = fread(buffer, 1, sizeof buffer, pipe)) text.append(buffer, n);
    const int status = pclose(pipe);
    if (output) *output = text;
    // −1 stands for a command that could not be started or was ended by a signal; a command the
    // shell cannot find gives 127.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// libcups keeps the server it first talked to; a server of our own (or none)
// is taken up again from CUPS_SERVER through cupsSetServer, in the library
// Qt's CUPS support loaded.
void renewCupsServer(const char* server)
{
    void* library = dlopen("libcups.so.2", RTLD_NOW | RTLD_GLOBAL);
    if (!library) return;
    using SetServer = void (*)(const char*);
    // A null server, as stop passes, makes libcups go back to its default, worked out from the
    // restored environment.
    if (auto set = reinterpret_cast<SetServer>(dlsym(library, "cupsSetServer"))) set(server);
}

// Binding to port 0 lets the system choose a free port, which getsockname then reports. The socket
// is closed again so that cupsd can bind the port itself. 0 means that none was found.
int freeLoopbackPort()
{
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    if (s < 0) return 0;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t length = sizeof address;
    int port = 0;
    if (bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        getsockname(s, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    close(s);
    return port;
}

void writeText(const fs::path& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

const char* kPdfEntry = "Print to File (PDF)";

}  // namespace

// ---- the print dialog --------------------------------------------------------------

struct PrintDialogDriver::State {
    PrintDialogAnswer answer;
    QTimer timer;
    // QPointer turns null when a dialog is deleted, so a new dialog that happens to get the same
    // address is not taken for one already answered.
    std::vector<QPointer<QPrintDialog>> seen;
    int answered = 0;
    std::string failure;

    void look()
    {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* dialog = qobject_cast<QPrintDialog*>(widget);
            if (!dialog || !dialog->isVisible()) continue;
            if (std::find(seen.begin(), seen.end(), dialog) != seen.end()) continue;
            // Recorded before filling, so a timer tick that arrives while fill is at work does not
            // start on the same dialog again.
            seen.emplace_back(dialog);
            fill(*dialog);
            return;  // the dialog is gone now; another is seen on the next turn
        }
    }

    // Rejecting closes the dialog, so the code that waits for it goes on and the test can report
    // why instead of hanging.
    void fail(QPrintDialog& dialog, const std::string& why)
    {
        failure += (failure.empty() ? "" : "; ") + why;
        dialog.reject();
    }

    void fill(QPrintDialog& dialog)
    {
        auto* printers = dialog.findChild<QComboBox*>(QStringLiteral("printers"));
        auto* file = dialog.findChild<QLineEdit*>(QStringLiteral("filename"));
        auto* copies = dialog.findChild<QSpinBox*>(QStringLiteral("copies"));
        auto* buttons = dialog.findChild<QDialogButtonBox*>();
        if (!printers || !file || !copies || !buttons) return fail(dialog, "the print dialog has not the usual controls");
        if (answer.cancel) {
            QPushButton* cancel = buttons->button(QDialogButtonBox::Cancel);
            if (!cancel) return fail(dialog, "the print dialog has no Cancel button");
            ++answered;
            QTest::mouseClick(cancel, Qt::LeftButton);
            return;
        }
        const QString wanted = answer.printer.empty() ? QString::fromLatin1(kPdfEntry) : QString::fromStdString(answer.printer);
        const int index = printers->findText(wanted);
        if (index < 0) {
            QStringList listed;
            for (int i = 0; i < printers->count(); ++i) listed << printers->itemText(i);
            return fail(dialog, "the print dialog lists no printer \"" + wanted.toStdString() + "\" (it lists: " +
                                    listed.join(", ").toStdString() + ")");
        }
        // Chosen from the list with the keyboard, as a person does.
        printers->setFocus();
        while (printers->currentIndex() != index) {
            // If a key press moves nothing, the index is set directly; otherwise the loop would
            // not end.
            const int before = printers->currentIndex();
            QTest::keyClick(printers, before < index ? Qt::Key_Down : Qt::Key_Up);
            if (printers->currentIndex() == before) {
                printers->setCurrentIndex(index);
                break;
            }
        }
        if (answer.printer.empty()) {
            if (!file->isEnabled()) return fail(dialog, "the file name cannot be typed");
            file->selectAll();
            QTest::keyClick(file, Qt::Key_Delete);
            QTest::keyClicks(file, QString::fromStdString(answer.file.string()));
        }
        copies->selectAll();
        QTest::keyClicks(copies, QString::number(answer.copies));
        QTest::keyClick(copies, Qt::Key_Tab);
        // A spin box can refuse typed digits outside its range, so its value is checked before
        // printing.
        if (copies->value() != answer.copies)
            return fail(dialog, "the copies show " + std::to_string(copies->value()) + ", not " +
                                    std::to_string(answer.copies));
        QPushButton* print = buttons->button(QDialogButtonBox::Ok);
        if (!print) return fail(dialog, "the print dialog has no Print button");
        ++answered;
        QTest::mouseClick(print, Qt::LeftButton);
        if (dialog.isVisible()) fail(dialog, "the print dialog stayed open after Print");
    }
};

PrintDialogDriver::PrintDialogDriver(PrintDialogAnswer answer) : state_(std::make_unique<State>())
{
    state_->answer = std::move(answer);
    state_->timer.setInterval(25);
    // The connection ends with the timer, which is part of State, so the raw pointer does not
    // outlive what it points to. State is on the heap, so its address stays the same.
    QObject::connect(&state_->timer, &QTimer::timeout, [state = state_.get()] { state->look(); });
    state_->timer.start();
}

PrintDialogDriver::~PrintDialogDriver() = default;

void PrintDialogDriver::setAnswer(PrintDialogAnswer answer) { state_->answer = std::move(answer); }
int PrintDialogDriver::answered() const { return state_->answered; }
std::string PrintDialogDriver::failure() const { return state_->failure; }

// ---- the print queue ---------------------------------------------------------------

CupsServer::CupsServer()
{
    if (access("/usr/sbin/cupsd", X_OK) != 0) {
        skipReason_ = "cupsd is not installed (Debian package cups)";
        return;
    }
    installed_ = true;
    if (const char* before = std::getenv("CUPS_SERVER")) {
        hadServer_ = true;
        previousServer_ = before;
    }
    running_ = start();
    // start can fail after the folder, the settings file or the server process exists; stop
    // removes whatever is there.
    if (!running_) stop();
}

CupsServer::~CupsServer() { stop(); }

// arguments is a whole command line that the shell interprets, so callers quote their own values.
// CUPS_SERVER is set for this command alone, which lets start use lp before the process itself is
// switched over.
int CupsServer::lp(const std::string& arguments, std::string* output) const
{
    // The tools answer in English, whatever locale the test program runs under.
    return shell("LC_ALL=C CUPS_SERVER=" + shellQuote((folder_ / "cups.sock").string()) + " " + arguments, output);
}

// Each return of false leaves its reason in failure_. The environment is switched over last, once
// the queue works, and stop restores it just when running_ is set, so a failed start leaves it
// untouched.
bool CupsServer::start()
{
    const fs::path ppd = "/usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd";
    if (access("/usr/lib/cups/backend/cups-pdf", F_OK) != 0 || !fs::exists(ppd)) {
        failure_ = "cupsd is installed but the cups-pdf printer is not (Debian package printer-driver-cups-pdf)";
        return false;
    }
    std::string tmpl = "/tmp/qlmcups-XXXXXX";
    if (!mkdtemp(tmpl.data())) {
        failure_ = "no private folder for the print server";
        return false;
    }
    folder_ = tmpl;
    // The server's filters run as its user (lp when we are root): they read
    // the spool and write the temporary files.
    chmod(folder_.c_str(), 0755);
    for (const char* sub : {"conf", "spool", "spool/tmp", "cache", "state", "log", "out", "cups-pdf"})
        fs::create_directories(folder_ / sub);
    // World-writable with the sticky bit: filters under another user can create files here, but
    // not remove those of others.
    chmod((folder_ / "spool/tmp").c_str(), 01777);
    chmod((folder_ / "out").c_str(), 01777);
    chmod((folder_ / "cups-pdf").c_str(), 01777);

    const bool root = geteuid() == 0;
    std::string user = "lp", group = "lp", systemGroup = "root";
    // Without root the server cannot change user, so it is told to use the current one; the
    // numeric id is written when that user has no name entry.
    if (!root) {
        const passwd* me = getpwuid(geteuid());
        const struct group* mine = getgrgid(getegid());
        user = me ? me->pw_name : std::to_string(geteuid());
        group = mine ? mine->gr_name : std::to_string(getegid());
        systemGroup = group;
    } else if (const struct group* lpGroup = getgrnam("lp")) {
        if (chown((folder_ / "spool").c_str(), 0, lpGroup->gr_gid) == 0) chmod((folder_ / "spool").c_str(), 0770);
    }
    port_ = freeLoopbackPort();
    const fs::path conf = folder_ / "conf";
    // All paths lead into folder_, which keeps this server's state apart from a system print
    // server and lets stop remove it in one go.
    writeText(conf / "cups-files.conf",
              "ServerRoot " + conf.string() + "\nRequestRoot " + (folder_ / "spool").string() + "\nTempDir " +
                  (folder_ / "spool/tmp").string() + "\nCacheDir " + (folder_ / "cache").string() + "\nStateDir " +
                  (folder_ / "state").string() + "\nErrorLog " + (folder_ / "log/error_log").string() +
                  "\nAccessLog " + (folder_ / "log/access_log").string() + "\nPageLog " +
                  (folder_ / "log/page_log").string() + "\nPrintcap " + (folder_ / "state/printcap").string() + "\nUser " + user + "\nGroup " + group + "\nSystemGroup " +
                  systemGroup + "\n");
    writeText(conf / "cupsd.conf", "Listen " + (folder_ / "cups.sock").string() + "\nListen 127.0.0.1:" +
                                       std::to_string(port_) +
                                       "\nBrowsing Off\nBrowseLocalProtocols none\nDefaultAuthType None\n"
                                       "WebInterface No\nLogLevel info\nMaxJobs 0\nPreserveJobHistory No\n"
                                       "<Location />\n  Order allow,deny\n  Allow localhost\n</Location>\n"
                                       "<Policy default>\n  <Limit All>\n    Order deny,allow\n  </Limit>\n</Policy>\n");
    // cups-pdf makes its PDF file from PostScript; the PDF that Qt sends is
    // turned into PostScript through cairo, whose fonts keep the text's
    // characters (ghostscript's keep only the glyphs: no text to read).
    // cups-pdf reads its settings from /etc/cups only: cups-pdf.conf for the
    // device cups-pdf:/, cups-pdf-NAME.conf for the device cups-pdf:/NAME (a
    // ServerRoot of our own is not looked at). The queue of this server is
    // such an instance of its own, writing into our folder.
    const std::string instance = "quillmar-test-" + std::to_string(getpid()) + "-" + folder_.filename().string().substr(8);
    // substr(8) drops "qlmcups-" and leaves the random part: process 4321 with folder
    // qlmcups-Ab12Cd gives quillmar-test-4321-Ab12Cd, so parallel runs do not share settings.
    instanceConfig_ = fs::path("/etc/cups") / ("cups-pdf-" + instance + ".conf");
    {
        std::ofstream out(instanceConfig_, std::ios::trunc);
        // Both output settings name one folder, so the files land there whether or not cups-pdf
        // knows the job's user. Label 1 puts the job number into the file names, which waitForPdfs
        // sorts by.
        out << "Out " << outputFolder().string() << "\nAnonDirName " << outputFolder().string() << "\nSpool "
            << (folder_ / "cups-pdf").string() << "\nLog " << (folder_ / "log").string()
            << "\nLabel 1\nUserUMask 0022\nAnonUMask 0022\n";
        if (!out) {
            // Cleared so that stop does not try to remove a file that could not be written.
            instanceConfig_.clear();
            failure_ = "cups-pdf reads its settings only from /etc/cups, which this user cannot write "
                       "(run the tests as root, as scripts/test does)";
            return false;
        }
    }

    const pid_t child = fork();
    if (child < 0) {
        failure_ = "fork failed";
        return false;
    }
    if (child == 0) {
        const std::string log = (folder_ / "log/cupsd.out").string();
        if (FILE* f = freopen(log.c_str(), "w", stdout)) (void)f;
        dup2(STDOUT_FILENO, STDERR_FILENO);
        const std::string c = (conf / "cupsd.conf").string(), s = (conf / "cups-files.conf").string();
        // -f keeps cupsd in the foreground, so pid_ is the server itself and waitpid and kill
        // reach it.
        execl("/usr/sbin/cupsd", "cupsd", "-f", "-c", c.c_str(), "-s", s.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    pid_ = child;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    std::string answer;
    // lpstat can also answer that the scheduler is not running, so the text is checked along with
    // the status.
    while (lp("lpstat -r", &answer) != 0 || answer.find("is running") == std::string::npos) {
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            // The child has been reaped, so its number may be reused and stop must not signal it.
            pid_ = 0;
            failure_ = "cupsd stopped at its start: " + readFile(folder_ / "log/cupsd.out") + logTail();
            return false;
        }
        if (std::chrono::steady_clock::now() > until) {
            failure_ = "cupsd did not answer within 20 s: " + logTail();
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    // -E after -p enables the queue and lets it accept jobs; the second command makes it the
    // default, so tests need not name it.
    if (lp(std::string("lpadmin -p ") + kQueue + " -E -v cups-pdf:/" + instance + " -P " + shellQuote(ppd.string()) +
               " -o pdftops-renderer-default=pdftocairo",
           &answer) != 0 ||
        lp(std::string("lpadmin -d ") + kQueue, &answer) != 0) {
        failure_ = "the cups-pdf queue cannot be added: " + answer;
        return false;
    }
    // The variable serves child processes and libraries not yet loaded; renewCupsServer reaches a
    // libcups that has already chosen a server.
    setenv("CUPS_SERVER", (folder_ / "cups.sock").c_str(), 1);
    renewCupsServer((folder_ / "cups.sock").c_str());
    return true;
}

void CupsServer::stop()
{
    if (running_) {
        if (hadServer_) setenv("CUPS_SERVER", previousServer_.c_str(), 1);
        else unsetenv("CUPS_SERVER");
        renewCupsServer(nullptr);
    }
    if (pid_ > 0) {
        // The server gets 10 s to end by itself and is then killed; the blocking waitpid after
        // SIGKILL reaps it so that no zombie remains.
        kill(pid_, SIGTERM);
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        int status = 0;
        while (waitpid(pid_, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > until) {
                kill(pid_, SIGKILL);
                waitpid(pid_, &status, 0);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        pid_ = 0;
    }
    running_ = false;
    // With an error code, remove and remove_all report failure there instead of throwing, which
    // matters because the destructor runs this. The folder goes last, after the server that writes
    // to it has ended.
    std::error_code ec;
    if (!instanceConfig_.empty()) fs::remove(instanceConfig_, ec);
    instanceConfig_.clear();
    if (!folder_.empty()) fs::remove_all(folder_, ec);
}

// waitForPdfs counts every PDF in the folder, so files from an earlier job have to go before the
// next wait.
void CupsServer::clearOutput() const
{
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(outputFolder(), ec))
        if (entry.path().extension() == ".pdf") fs::remove(entry.path(), ec);
}

std::string CupsServer::logTail() const
{
    const std::string log = readFile(folder_ / "log/error_log");
    return log.size() > 3000 ? log.substr(log.size() - 3000) : log;
}

std::vector<fs::path> CupsServer::waitForPdfs(std::size_t count, std::chrono::seconds timeout) const
{
    waitFailure_.clear();
    const auto until = std::chrono::steady_clock::now() + timeout;
    const std::regex job("job_([0-9]+)");
    std::vector<std::pair<int, fs::path>> found;
    for (;;) {
        std::string pending;
        // Error text from lpstat also lands in pending and so counts as not finished, until the
        // time runs out.
        lp(std::string("lpstat -o ") + kQueue, &pending);
        found.clear();
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator(outputFolder(), ec)) {
            if (entry.path().extension() != ".pdf") continue;
            std::smatch m;
            const std::string name = entry.path().filename().string();
            found.emplace_back(std::regex_search(name, m, job) ? std::stoi(m[1]) : 0, entry.path());
        }
        // Both conditions are needed: the queue is also empty before a job arrives, and a file may
        // appear while its job is still writing it.
        if (pending.empty() && found.size() >= count) break;
        if (std::chrono::steady_clock::now() > until) {
            // On a timeout the files found so far are still returned; a filled waitFailure_ tells
            // the difference.
            waitFailure_ = std::to_string(found.size()) + " of " + std::to_string(count) + " PDF files after " +
                           std::to_string(timeout.count()) + " s; jobs still queued: " + pending + "\n" + logTail();
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    // Sorted by number, job_10 follows job_9, which sorting by name would reverse.
    std::sort(found.begin(), found.end());
    std::vector<fs::path> files;
    for (auto& f : found) files.push_back(f.second);
    return files;
}

// ---- PDF files ---------------------------------------------------------------------

int pdfPages(const fs::path& pdf) { return pdfPageCount(pdf.string()); }

// Page numbers start at 1; 0 or less selects the whole document, and 2 becomes "-f 2 -l 2".
std::string pdfText(const fs::path& pdf, int page)
{
    const std::string range = page > 0 ? "-f " + std::to_string(page) + " -l " + std::to_string(page) + " " : "";
    return commandOutput("pdftotext -layout " + range + shellQuote(pdf.string()) + " - 2>/dev/null");
}

fs::path renderPdfPage(const fs::path& pdf, int page, const std::string& name)
{
    const fs::path folder = outputDir() / "screenshots";
    std::error_code ec;
    fs::create_directories(folder, ec);
    const fs::path stem = folder / name;
    const std::string command = "pdftoppm -png -r 60 -singlefile -f " + std::to_string(page) + " -l " +
                                std::to_string(page) + " " + shellQuote(pdf.string()) + " " + shellQuote(stem.string());
    if (shell(command, nullptr) != 0) return {};
    // The suffix is appended, as pdftoppm does, so a name with a dot is kept: v1.2 gives v1.2.png.
    // -singlefile keeps the page number out of the name.
    fs::path png = stem;
    png += ".png";
    return fs::exists(png) ? png : fs::path();
}

}  // namespace qlmtest
