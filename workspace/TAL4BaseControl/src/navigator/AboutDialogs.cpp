/*
 * Builds two fixed-size dialogs in code, an about box and an author and comments form, and lets
 * late-bound callers open the about box by name. AppAbout::GetValue unpacks the arguments and Show
 * finds the owner and creates the box, which deletes itself when closed. The box takes its texts
 * from the resources when there are some, and its system-information button depends on a
 * configured program that is checked again at the click. The author form keeps its text in its
 * fields and records in okPressed_ whether it was left with OK.
 */
#include "TAL4BaseControl/navigator/AboutDialogs.h"

#include "TAL4BaseControl/shared/Services.h"

#include "CoreInterfaces/Window.h"
#include "qlm/Error.h"

#include <QFileInfo>
#include <QFont>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>

#ifndef QUILLMAR_VERSION
// Used when the build defines no version. It has to be numbers separated by dots, because frmAbout
// parses it with sscanf.
#define QUILLMAR_VERSION "4.0.0"
#endif

namespace TAL4BaseControl {

namespace {

// Layout sizes are given in twips, 15 to a pixel.
QRect twips(int left, int top, int width, int height) { return QRect(left / 15, top / 15, width / 15, height / 15); }

// A missing configuration, a missing key and an exception all give an empty text, so callers have
// one case to test.
std::string setting(const std::string& key)
{
    try {
        if (auto config = Library::configuration())
            if (auto settings = config->AppSettings(); settings && settings->contains(key))
                return settings->item(key).toText();
    } catch (...) {
    }
    return {};
}

// The configured system-information program ("App.SystemInfo"), when it is
// an absolute path to a program that can be started; empty otherwise.
QString sysInfoProgram()
{
    const QString program = QString::fromStdString(setting("App.SystemInfo"));
    if (program.isEmpty()) return {};
    const QFileInfo info(program);
    // A bare program name is refused here, so it is not looked up on the search path.
    if (!info.isAbsolute() || !info.isFile() || !info.isExecutable()) return {};
    return program;
}

QPixmap aboutPicture(QSize size)
{
    QPixmap pixmap(size);
    pixmap.fill(QColor(0x1b, 0x3a, 0x5c));
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // A gene of head and tail: a few linked symbols climbing the picture.
    QPen pen(QColor(0x9f, 0xd3, 0xff), 2);
    p.setPen(pen);
    const int w = size.width();
    const int h = size.height();
    // The chain starts at the top centre and zigzags down: odd steps lie at 0.3 of the width, even
    // ones at 0.7, each 0.12 of the height lower. In a picture of 122 by 242 the first line runs
    // from (61, 29) to about (37, 58).
    QPointF last(w * 0.5, h * 0.12);
    for (int i = 1; i < 7; ++i) {
        const QPointF next(w * (i % 2 ? 0.3 : 0.7), h * (0.12 + 0.12 * i));
        p.drawLine(last, next);
        last = next;
    }
    // The dots come after the lines so that they cover the line ends. The second loop repeats the
    // position formula of the first, and the two must stay the same.
    p.setBrush(QColor(0xff, 0xc1, 0x07));
    last = QPointF(w * 0.5, h * 0.12);
    p.drawEllipse(last, 6, 6);
    for (int i = 1; i < 7; ++i) p.drawEllipse(QPointF(w * (i % 2 ? 0.3 : 0.7), h * (0.12 + 0.12 * i)), 5, 5);
    return pixmap;
}

}  // namespace

// ---- About box ----------------------------------------------------------------------------------

frmAbout::frmAbout(QWidget* owner)
    : QDialog(owner), picture_(new QLabel(this)), title_(new QLabel(this)), disclaimer_(new QLabel(this)),
      ok_(new QPushButton(QStringLiteral("&OK"), this)), sysInfo_(new QPushButton(QStringLiteral("&System Info..."), this))
{
    setObjectName(QStringLiteral("frmAbout"));
    Help::attach(this, "guide/dialog-about.html");
    setWindowTitle(QStringLiteral("About Quillmar 4.0"));
    setFont(QFont(QStringLiteral("Tahoma"), 8));
    // Twips again: 504 by 313 pixels.
    setFixedSize(7560 / 15, 4695 / 15);
    picture_->setGeometry(twips(0, 0, 1830, 3630));
    // The geometry must be set before this, since the picture is drawn to the label's size.
    picture_->setPixmap(aboutPicture(picture_->size()));
    title_->setObjectName(QStringLiteral("lblTitle"));
    title_->setGeometry(twips(2070, 540, 5295, 360));
    title_->setTextFormat(Qt::PlainText);
    QFont bold = title_->font();
    bold.setBold(true);
    title_->setFont(bold);
    disclaimer_->setObjectName(QStringLiteral("lblDisclaimer"));
    disclaimer_->setGeometry(twips(2040, 1560, 5370, 1365));
    disclaimer_->setTextFormat(Qt::PlainText);
    disclaimer_->setWordWrap(true);
    disclaimer_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    ok_->setObjectName(QStringLiteral("cmdOK"));
    ok_->setGeometry(twips(5925, 3765, 1425, 350));
    ok_->setDefault(true);
    // Push buttons in a dialog take over Enter when focused unless this is off; OK stays the
    // default button.
    sysInfo_->setAutoDefault(false);
    sysInfo_->setObjectName(QStringLiteral("cmdSysInfo"));
    sysInfo_->setGeometry(twips(5940, 4215, 1425, 350));
    connect(ok_, &QPushButton::clicked, this, &QDialog::accept);
    connect(sysInfo_, &QPushButton::clicked, this, [this]() { (void)StartSysInfo(); });
    // Without a program to start the button would do nothing: it is not shown.
    sysInfo_->setVisible(!sysInfoProgram().isEmpty());

    const auto resources = Library::resources();
    // sscanf fills in the numbers it finds and leaves the others, so "4.1" gives 4, 1 and 0.
    int major = 4, minor = 0, revision = 0;
    std::sscanf(QUILLMAR_VERSION, "%d.%d.%d", &major, &minor, &revision);
    if (resources) {
        title_->setText(QString::fromStdString(resources->GetStringFormat(
            "ABOUT_APP_NAME_VERSION", {qlm::Variant(major), qlm::Variant(minor), qlm::Variant(revision)})));
        disclaimer_->setText(QString::fromStdString(resources->GetString("ABOUT_COPYRIGHT")));
    } else {
        // Without resources the title is put together here and the disclaimer stays blank.
        title_->setText(QStringLiteral("Quillmar %1.%2.%3").arg(major).arg(minor).arg(revision));
    }
}

void frmAbout::paintEvent(QPaintEvent* event)
{
    // The base class paints first, then the rule goes on top: a grey line at y 242, just under the
    // picture, and a white one at y 244 give an engraved look.
    QDialog::paintEvent(event);
    QPainter p(this);
    p.setPen(QColor(128, 128, 128));
    p.drawLine(45 / 15, 3630 / 15, 7477 / 15, 3630 / 15);
    p.setPen(Qt::white);
    p.drawLine(60 / 15, 3645 / 15 + 1, 7477 / 15, 3645 / 15 + 1);
}

bool frmAbout::StartSysInfo()
{
    // Looked up again at the click, since the setting or the file may have changed after the
    // button was shown.
    const QString program = sysInfoProgram();
    if (program.isEmpty()) return false;
    // Splits at spaces but keeps quoted parts together: /a "b c" gives two arguments. They are
    // passed as a list, without a shell in between.
    const QStringList arguments = QProcess::splitCommand(QString::fromStdString(setting("App.SystemInfo.Arguments")));
    // The program runs on independently of this one; true says that it was started, not how it
    // ended.
    return QProcess::startDetached(program, arguments);
}

void AppAbout::Show(std::int32_t modal, const qlm::ObjectPtr& parent)
{
    try {
        QWidget* owner = nullptr;
        // A parent that is null or not a window gives a box without an owner.
        if (auto window = qlm::query<CoreInterfaces::IWindow>(parent)) owner = window->widget();
        auto* box = new frmAbout(owner);
        // Without an owner nothing else would delete the box. It may be gone once exec() returns,
        // so it must not be used after that.
        box->setAttribute(Qt::WA_DeleteOnClose);
        // With 1 the call waits until the box is closed; with another value it returns at once and
        // leaves the box open.
        if (modal == 1) {
            box->exec();
        } else {
            box->show();
        }
    } catch (...) {
    }
}

// Show may also arrive as a set with the call kind Method. It runs the same way and its empty
// result is dropped; other kinds raise error 438.
void AppAbout::SetValue(const std::string& name, const qlm::Variant& value, std::int32_t callType, const qlm::Variant&)
{
    (void)GetValue(name, callType, value);
}

qlm::Variant AppAbout::GetValue(const std::string& name, std::int32_t callType, const qlm::Variant& value)
{
    // Stricter than Exists, which accepts each non-zero call kind: here it must be a method call.
    if (callType != CoreInterfaces::CallKind::Method || !Exists(name, callType))
        qlm::raise(438, "AppAbout", "Object doesn't support this property or method: " + name);
    // The arguments are optional: the first is the modal flag, the second the owner. {0, window}
    // shows a modeless box over that window. If a conversion throws, the values read so far and
    // the defaults for the rest are used.
    std::int32_t modal = 1;
    qlm::ObjectPtr owner;
    try {
        if (value.isArray()) {
            const auto& items = value.toArray();
            if (!items.empty()) modal = items[0].toInt32();
            if (items.size() > 1) owner = items[1].toObject();
        }
    } catch (...) {
    }
    Show(modal, owner);
    return {};
}

bool AppAbout::Exists(const std::string& name, std::int32_t callType)
{
    // Letter case is ignored, so "show" is found as well.
    return callType != 0 && QString::fromStdString(name).compare(QLatin1String("Show"), Qt::CaseInsensitive) == 0;
}

// ---- author and comments ------------------------------------------------------------------------

frmID::frmID(QWidget* owner)
    : QDialog(owner), name_(new QLineEdit), comments_(new QPlainTextEdit),
      ok_(new QPushButton(QStringLiteral("&OK"), this)), cancel_(new QPushButton(QStringLiteral("&Cancel"), this))
{
    setObjectName(QStringLiteral("frmID"));
    Help::attach(this, "guide/dialog-author.html");
    setWindowTitle(QStringLiteral("Author Identification & Comments"));
    setFont(QFont(QStringLiteral("Tahoma"), 8));
    setFixedSize(7710 / 15, 5655 / 15);
    auto* frame = new QWidget(this);
    frame->setObjectName(QStringLiteral("Frame1"));
    frame->setGeometry(twips(120, 180, 7515, 4755));
    auto* box = new QWidget(frame);
    box->setObjectName(QStringLiteral("Picture1"));
    box->setGeometry(twips(60, 180, 7395, 4515));
    auto* author = new QLabel(QStringLiteral("Author:"), box);
    author->setGeometry(twips(60, 60, 1035, 255));
    // The fields are created without a parent, because their container doesn't exist yet in the
    // initialiser list. This hands over ownership and makes the geometry below relative to the
    // container.
    name_->setParent(box);
    name_->setObjectName(QStringLiteral("txtName"));
    name_->setGeometry(twips(60, 360, 7215, 375));
    auto* comments = new QLabel(QStringLiteral("Comments:"), box);
    comments->setGeometry(twips(60, 960, 915, 255));
    comments_->setParent(box);
    comments_->setObjectName(QStringLiteral("txtComments"));
    comments_->setGeometry(twips(60, 1260, 7215, 3135));
    comments_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    const QFont fieldFont(QStringLiteral("Sans Serif"), 10);
    name_->setFont(fieldFont);
    comments_->setFont(fieldFont);
    ok_->setObjectName(QStringLiteral("OKButton"));
    ok_->setGeometry(twips(4980, 5160, 1150, 350));
    cancel_->setObjectName(QStringLiteral("CancelButton"));
    cancel_->setGeometry(twips(6300, 5160, 1150, 350));
    // With neither button taking Enter automatically, Enter in the name field doesn't close the
    // form.
    ok_->setAutoDefault(false);
    cancel_->setAutoDefault(false);
    // Tab order works between widgets of one window, so this has to follow the setParent calls.
    setTabOrder(name_, comments_);
    setTabOrder(comments_, ok_);
    setTabOrder(ok_, cancel_);
    connect(ok_, &QPushButton::clicked, this, [this]() {
        // Set before done(), so that whoever is told of the closing already finds the right
        // answer.
        okPressed_ = true;
        hide();
        done(QDialog::Accepted);
    });
    connect(cancel_, &QPushButton::clicked, this, &frmID::reject);
    name_->setFocus();
}

// Escape and the window's close button end here as well as Cancel, so each of these ways out
// clears the flag.
void frmID::reject()
{
    okPressed_ = false;
    QDialog::reject();
}

std::string frmID::Author() const { return name_->text().toStdString(); }
void frmID::Author(const std::string& RHS) { name_->setText(QString::fromStdString(RHS)); }
std::string frmID::Comments() const { return comments_->toPlainText().toStdString(); }
void frmID::Comments(const std::string& RHS) { comments_->setPlainText(QString::fromStdString(RHS)); }

}  // namespace TAL4BaseControl
