/*
 * Draws the splash picture in code and lays it out above three text labels in a window of fixed
 * size. The constructor sets up everything but the version text, which Form_Load fills in, so a
 * window that has not been through Form_Load shows none. Caption2 and setCaption2 read and write
 * the edition label directly, which leaves the label as the only place that text is kept.
 */
#include "frmSplash.h"

#include <QCoreApplication>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <cmath>

namespace CoreMainForms {

namespace {

constexpr int kWidth = 500;
constexpr int kPictureHeight = 190;

QFont formFont(int pointSize, bool bold = false)
{
    QFont font(QStringLiteral("Tahoma"), pointSize);
    font.setStyleHint(QFont::SansSerif);
    font.setBold(bold);
    return font;
}

// The picture: an expression tree growing into the curve it fits.
QPixmap splashPicture()
{
    QPixmap picture(kWidth, kPictureHeight);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, kWidth, kPictureHeight);
    sky.setColorAt(0.0, QColor(0x12, 0x2b, 0x4a));
    sky.setColorAt(1.0, QColor(0x1f, 0x6f, 0x78));
    // A new QPixmap has undefined pixels, so this fill has to cover all of it before anything else
    // is drawn.
    p.fillRect(picture.rect(), sky);

    // Data points and the fitted curve.
    QPainterPath curve;
    for (int x = 250; x <= 480; x += 2) {
        // t runs from 0 to 1 over the 230 pixels of the curve. At x = 250 y is 160, and at x = 480
        // it is 160 - 55 + 14 * sin(9), about 111; y grows downwards, so the curve ends higher
        // than it starts.
        const double t = (x - 250) / 230.0;
        const double y = 160 - 55 * t * t + 14 * std::sin(t * 9.0);
        if (x == 250) curve.moveTo(x, y);
        else curve.lineTo(x, y);
    }
    p.setPen(QPen(QColor(0xf2, 0xc1, 0x4e), 3));
    p.drawPath(curve);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 200));
    for (int x = 258; x <= 472; x += 19) {
        const double t = (x - 250) / 230.0;
        // The points scatter around the same curve. x grows by 19, so x / 19 goes up by one each
        // time and the offset alternates: 258 / 19 is 13, odd, which puts the point 7 lower, and
        // 277 / 19 is 14, which puts it 6 higher.
        const double y = 160 - 55 * t * t + 14 * std::sin(t * 9.0) + ((x / 19) % 2 ? 7 : -6);
        p.drawEllipse(QPointF(x, y), 3.2, 3.2);
    }

    // A small expression tree: (a + b) * sin(c).
    struct Node {
        QPointF at;
        const char* symbol;
    };
    const Node nodes[] = {{{130, 38}, "*"}, {{80, 88}, "+"}, {{180, 88}, "sin"},
                          {{50, 140}, "a"}, {{110, 140}, "b"}, {{180, 140}, "c"}};
    // Each pair holds indexes into nodes, so the order there matters: {1, 3} joins "+" to "a".
    const int edges[][2] = {{0, 1}, {0, 2}, {1, 3}, {1, 4}, {2, 5}};
    p.setPen(QPen(QColor(255, 255, 255, 170), 2));
    for (const auto& e : edges) p.drawLine(nodes[e[0]].at, nodes[e[1]].at);
    p.setFont(formFont(10, true));
    for (const Node& n : nodes) {
        p.setPen(QPen(QColor(0xf2, 0xc1, 0x4e), 2));
        p.setBrush(QColor(0x12, 0x2b, 0x4a));
        p.drawEllipse(n.at, 17, 17);
        p.setPen(Qt::white);
        p.drawText(QRectF(n.at.x() - 17, n.at.y() - 17, 34, 34), Qt::AlignCenter, QString::fromLatin1(n.symbol));
    }

    p.setPen(Qt::white);
    p.setFont(formFont(26, true));
    p.drawText(QRect(250, 14, 235, 44), Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("Quillmar"));
    p.setFont(formFont(10));
    p.drawText(QRect(250, 56, 235, 20), Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("Gene expression programming"));
    return picture;
}

}  // namespace

frmSplash::frmSplash(QWidget* parent)
    : BaseForm(parent, Qt::SplashScreen | Qt::FramelessWindowHint),
      Image1(new QLabel(this)),
      Label1(new QLabel(this)),
      lblEdition(new QLabel(this)),
      lblVersion(new QLabel(this))
{
    setObjectName(QStringLiteral("frmSplash"));
    setFont(formFont(9));
    // The 300 rows hold the picture down to 190, Label1 from 200 to 236, the edition from 244 to
    // 266 and the version from 268 to 288; a change to one height has to move those below it.
    setFixedSize(kWidth, 300);
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Qt::white);
    palette.setColor(QPalette::WindowText, QColor(0x22, 0x22, 0x22));
    setPalette(palette);

    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setGeometry(0, 0, kWidth, kPictureHeight);
    Image1->setPixmap(splashPicture());

    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setGeometry(20, 200, kWidth - 40, 36);
    Label1->setWordWrap(true);
    Label1->setText(QStringLiteral("Evolves mathematical models from data: function finding, classification, "
                                   "time-series prediction and logic synthesis."));

    lblEdition->setObjectName(QStringLiteral("lblEdition"));
    lblEdition->setGeometry(20, 244, 300, 22);
    lblEdition->setFont(formFont(11, true));
    lblEdition->setText(QStringLiteral("Standard Edition"));

    lblVersion->setObjectName(QStringLiteral("lblVersion"));
    lblVersion->setGeometry(20, 268, 300, 20);
}

QString frmSplash::versionText()
{
    return QStringLiteral("Ver. %1.%2.%3")
        .arg(COREMAINFORMS_VERSION_MAJOR)
        .arg(COREMAINFORMS_VERSION_MINOR)
        .arg(COREMAINFORMS_VERSION_REVISION);
}

// Exceptions end here, so Load carries on and the version label may stay empty. Handlers for
// pending events run inside this call.
void frmSplash::Form_Load()
{
    // The splash window must not stop the start-up.
    try {
        lblVersion->setText(versionText());
        // Paint at once, before the program goes on with its start-up.
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    } catch (...) {
    }
}

QString frmSplash::Caption2() const { return lblEdition->text(); }

void frmSplash::setCaption2(const QString& text) { lblEdition->setText(text); }

}  // namespace CoreMainForms
