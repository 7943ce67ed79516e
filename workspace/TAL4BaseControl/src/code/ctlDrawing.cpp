/*
 * Lays out expression trees in twips and paints them on a widget, into an image, to a file, to the
 * clipboard or to a printer. TreeGeometry turns a table of tree records into lists of nodes, links
 * and labels, and ctlDrawing owns one and supplies the text measure it needs. DrawTree fills the
 * table from a run's current model, and paintDrawing later reads only the finished lists, so
 * painting needs no model. Scrolling goes through ReDrawTree, which moves the origin and rebuilds
 * the lists. The font set by Init must be in place before nodes are laid out, because node widths
 * are measured with it.
 */
#include "TAL4BaseControl/code/ctlDrawing.h"
#include "TAL4BaseControl/code/TreeGeometry.h"

#include "PrintHelpers/PrintHelpers.h"
#include "TAL4objs/FunctionSet.h"
#include "TAL4objs/Model.h"
#include "TAL4objs/Models.h"
#include "TAL4objs/Run.h"
#include "qlm/Error.h"

#include <QBuffer>
#include <QClipboard>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPaintEvent>
#include <QPainter>
#include <QSaveFile>

#include <algorithm>
#include <cmath>

namespace TAL4BaseControl {

namespace {
// Marks a missing child and also fills the position and level of an unused record, so no real
// column may take this value.
constexpr float kNoChild = -10000;
// Layout coordinates are twips, so at 96 DPI one pixel is 1440 / 96 = 15 of them.
constexpr float kTwipsPerInch = 1440;
}  // namespace

// ---- geometry ---------------------------------------------------------------------

TreeGeometry::TreeGeometry(Measure measure) : measure_(std::move(measure)) {}

// Builds the table that DrawTree hands over to be filled. A record left untouched keeps kind -1,
// which DrawTrees skips, and its negative gene number never ends that loop early.
std::vector<TreeNode> TreeGeometry::EmptyPositions(std::size_t count)
{
    TreeNode empty;
    empty.gene = -10000;
    empty.kind = -1;
    empty.functionSymbol = 0;
    empty.terminalSymbol = 0;
    empty.position = kNoChild;
    empty.level = kNoChild;
    return std::vector<TreeNode>(count, empty);
}

// Scales the spacing, the radius and the start point by the same factor. The link ends computed in
// DrawTrees rely on these proportions, so changing one constant alone detaches the lines from the
// nodes.
void TreeGeometry::Init(float zoom)
{
    startX_ = startY_ = 600 * zoom;
    columnSpacing_ = rowSpacing_ = 700 * zoom;
    nodeRadius_ = 200 * zoom;
    nodes_.clear();
    links_.clear();
    SetOrigin(startX_, startY_);
}

void TreeGeometry::SetOrigin(float x, float y)
{
    originX_ = x;
    originY_ = y;
}

// Stores a circle, or an ellipse when the text is at least as wide as the radius. With radius 200
// and a text of 500, the radius becomes 500 and the aspect 0.4, so the painted half height is 500
// * 0.4 = 200 again. Without a measure the width counts as 0 and the node stays a circle.
void TreeGeometry::DrawNode(float x, float y, const std::string& text)
{
    Node node{x, y, nodeRadius_, 1, text};
    const float width = measure_ ? measure_(text) : 0;
    if (width >= nodeRadius_ && width > 0) {
        // As wide as the text, as high as a circle.
        node.radius = width;
        node.aspect = nodeRadius_ / width;
    }
    nodes_.push_back(std::move(node));
}

void TreeGeometry::DrawLinkLine(float x1, float y1, float x2, float y2) { links_.push_back({x1, y1, x2, y2}); }

void TreeGeometry::DrawLabel(float x, float y, const std::string& text) { labels_.push_back({x, y, text}); }

void TreeGeometry::ClearAll()
{
    nodes_.clear();
    links_.clear();
    labels_.clear();
}

// Takes over the table and its texts, which run in parallel by index. The resize pads missing
// texts with empty strings, so DrawTrees can index both with the same counter.
void TreeGeometry::SetLayout(std::vector<TreeNode> positions, std::vector<std::string> texts,
                             std::int32_t genes)
{
    positions_ = std::move(positions);
    texts_ = std::move(texts);
    texts_.resize(positions_.size());
    genes_ = genes;
}

// Appends to the lists and doesn't clear them, so callers run ClearAll first or the tree would be
// stored twice.
void TreeGeometry::DrawTrees()
{
    std::int32_t lastGene = -1;
    bool drewAny = false;
    float lastY = 0;
    for (std::size_t i = 0; i < positions_.size(); ++i) {
        const TreeNode& record = positions_[i];
        // Ends the whole loop, not just this record, so the table must keep records of genes past
        // the model's count behind the ones to draw.
        if (record.gene >= genes_) break;
        if (record.kind != 1 && record.kind != 2 && record.kind != 3) continue;
        const float x = columnSpacing_ * record.position + originX_;
        const float y = rowSpacing_ * record.level + originY_;
        imageWidth_ = std::max(imageWidth_, x);
        DrawNode(x, y, texts_[i]);
        // A label is added only where the gene number changes, which puts one at the first drawn
        // node of a run of records with the same gene. The displayed number is one higher than the
        // zero-based gene.
        if (record.gene != lastGene) {
            // The height works out to two radii and 50 twips above the node's centre: at zoom 1 a
            // root at y 600 gets its label at 600 - 400 - 50 = 150.
            DrawLabel(100, y + nodeRadius_ - 3 * nodeRadius_ - 50, "Sub-ET " + std::to_string(record.gene + 1));
            lastGene = record.gene;
        }
        for (const float child : record.children)
            if (child != kNoChild) {
                // Children are stored as columns only, so the line's lower end assumes the child
                // sits one row down. At zoom 1 that end is y + 600 - 100 = y + 500, which is the
                // top of a circle of radius 200 centred at y + 700.
                const float childX = columnSpacing_ * child + originX_;
                if (childX > kNoChild) DrawLinkLine(x, y + nodeRadius_, childX, y + startY_ - nodeRadius_ / 2);
            }
        lastY = y;
        drewAny = true;
    }
    // The height follows the last drawn record, and a table with nothing to draw gives 0. At zoom
    // 1 a last node at y 2000 gives 2000 + 600 - 100 = 2500.
    imageHeight_ = drewAny ? lastY + startY_ - nodeRadius_ / 2 : 0;
}

// The arguments are scroll offsets, subtracted from the start point: at zoom 1 an x of 250 puts
// the origin at 350, which moves the drawing left. The stored layout is reused, so the model isn't
// read again.
void TreeGeometry::ReDrawTree(float x, float y)
{
    SetOrigin(startX_ - x, startY_ - y);
    ClearAll();
    DrawTrees();
}

// ---- the widget -------------------------------------------------------------------

ctlDrawing::ctlDrawing(QWidget* parent) : QWidget(parent), geometry_(std::make_unique<TreeGeometry>())
{
    setObjectName(QStringLiteral("ctlTree"));
    setAutoFillBackground(false);
    setFocusPolicy(Qt::StrongFocus);
    // The measure captures this widget, which is sound because the widget owns the geometry and
    // outlives it.
    geometry_->setMeasure([this](const std::string& text) { return textWidth(text); });
    Init(0, 0xFFFFFF, "Courier New", 1);
}

ctlDrawing::~ctlDrawing() = default;

void ctlDrawing::SetOrigin(float x, float y) { geometry_->SetOrigin(x, y); }
float ctlDrawing::ImageWidth() const { return geometry_->ImageWidth(); }
float ctlDrawing::ImageHeight() const { return geometry_->ImageHeight(); }
float ctlDrawing::StartX() const { return geometry_->StartX(); }
float ctlDrawing::StartY() const { return geometry_->StartY(); }

// The first two arguments are ignored. Nodes and links are dropped because their positions belong
// to the old zoom, so the tree must be drawn again afterwards.
void ctlDrawing::Init(std::int32_t, std::int32_t, const std::string& fontName, float zoom)
{
    zoom_ = zoom;
    geometry_->Init(zoom);
    font_ = QFont(QString::fromStdString(fontName));
    font_.setStyleHint(QFont::TypeWriter);
    // Qt accepts only point sizes above zero, hence the lower bound for a zoom of 0 or less.
    font_.setPointSizeF(std::max(0.1, 10.0 * static_cast<double>(zoom)));
    update();
}

double ctlDrawing::pixelsPerTwip() const { return logicalDpiX() / static_cast<double>(kTwipsPerInch); }

// Font metrics are in pixels and are divided back to twips, since DrawNode compares the result
// with a radius in twips. At 96 DPI a text of 20 pixels measures 300.
float ctlDrawing::textWidth(const std::string& text) const
{
    const QFontMetricsF metrics(font_, this);
    return static_cast<float>(metrics.horizontalAdvance(QString::fromStdString(text)) / pixelsPerTwip());
}

void ctlDrawing::setRepaint(bool RHS)
{
    repaint_ = RHS;
    // Paints at once instead of queuing an update, so switching the flag on also shows what was
    // added while it was off.
    if (repaint_) repaint();
}

float ctlDrawing::NodeRadius() const { return geometry_->NodeRadius(); }
void ctlDrawing::setNodeRadius(float RHS) { geometry_->setNodeRadius(RHS); }

void ctlDrawing::repaintIfAsked()
{
    if (repaint_) repaint();
}

void ctlDrawing::DrawNode(float x, float y, const std::string& text)
{
    geometry_->DrawNode(x, y, text);
    repaintIfAsked();
}

void ctlDrawing::DrawLinkLine(float x1, float y1, float x2, float y2)
{
    geometry_->DrawLinkLine(x1, y1, x2, y2);
    repaintIfAsked();
}

void ctlDrawing::DrawLabel(float x, float y, const std::string& text)
{
    geometry_->DrawLabel(x, y, text);
    repaintIfAsked();
}

// The node joins the widget's own list first, so its size comes from the same rule as on screen,
// and it will also show at the widget's next paint. Reading back() depends on DrawNode appending
// at the end.
void ctlDrawing::PrintNode(float x, float y, const std::string& text, QPainter& page)
{
    geometry_->DrawNode(x, y, text);
    const TreeGeometry::Node& node = geometry_->nodes().back();
    const double scale = page.device()->logicalDpiX() / static_cast<double>(kTwipsPerInch);
    const double rx = static_cast<double>(node.radius);
    const double ry = node.aspect < 1 ? rx * static_cast<double>(node.aspect) : rx;
    page.save();
    page.scale(scale, scale);
    QPen black(Qt::black);
    black.setWidthF(15);
    page.setPen(black);
    page.setBrush(Qt::NoBrush);
    page.drawEllipse(QPointF(static_cast<double>(node.x), static_cast<double>(node.y)), rx, ry);
    page.restore();
}

WId ctlDrawing::hWnd() { return winId(); }
float ctlDrawing::ScaleWidth() const { return static_cast<float>(width() / pixelsPerTwip()); }
float ctlDrawing::ScaleHeight() const { return static_cast<float>(height() / pixelsPerTwip()); }

// Gives the number of twips in one unit of a scale mode, so a conversion is a multiplication by
// one factor and a division by another. ScaleX of 2 from mode 5 to mode 3 at 96 DPI gives 2 * 1440
// / 15 = 192. The axis matters for modes 3 and 4 only.
double ctlDrawing::twipsPerUnit(std::int16_t scaleMode, bool horizontal) const
{
    switch (scaleMode) {
    case 0:  // the surface's own scale, which is twips
    case 1:
        return 1;
    case 2:
        return 20;
    case 3:
        return static_cast<double>(kTwipsPerInch) / static_cast<double>(horizontal ? logicalDpiX() : logicalDpiY());
    case 4:
        return horizontal ? 120 : 240;
    case 5:
        return static_cast<double>(kTwipsPerInch);
    case 6:
        return static_cast<double>(kTwipsPerInch) / 25.4;
    case 7:
        return static_cast<double>(kTwipsPerInch) / 2.54;
    default:
        qlm::raise(5, "ctlDrawing", "Invalid procedure call or argument");
    }
}

float ctlDrawing::ScaleX(float value, std::int16_t fromScale, std::int16_t toScale) const
{
    return static_cast<float>(static_cast<double>(value) * twipsPerUnit(fromScale, true) / twipsPerUnit(toScale, true));
}

float ctlDrawing::ScaleY(float value, std::int16_t fromScale, std::int16_t toScale) const
{
    return static_cast<float>(static_cast<double>(value) * twipsPerUnit(fromScale, false) /
                              twipsPerUnit(toScale, false));
}

void ctlDrawing::DrawTree(const std::shared_ptr<TAL4objs::Run>& run)
{
    run_ = run;
    // Raised before the layout is touched, so the previous drawing stays as it was.
    if (!run || !run->HasModels()) qlm::raise(91, "ctlDrawing", "The run has no model to draw.");
    auto model = run->RunModels()->CurrentModel();
    std::vector<TreeNode> positions = TreeGeometry::EmptyPositions();
    // The run has to be set up before CreateTree, which takes only the table and is not told which
    // run it works for.
    DLLcomm::InitForRun(run);
    DLLcomm::CreateTree(positions);
    auto functions = run->FunctionSet();
    std::vector<std::string> texts(positions.size());
    for (std::size_t i = 0; i < positions.size(); ++i) {
        const TreeNode& record = positions[i];
        // The kind decides which field holds the symbol and who translates it. For kind 1, a code
        // of 1999 is named by the model class, while 2000 and above are looked up in the run's
        // function set. A record of another kind keeps an empty text and isn't drawn.
        if (record.kind == 1)
            texts[i] = record.terminalSymbol < 2000 ? TAL4objs::Model::TerminalToString(record.terminalSymbol)
                                                     : functions->GetSymbol(record.terminalSymbol);
        else if (record.kind == 2)
            texts[i] = functions->GetSymbol(record.functionSymbol);
        else if (record.kind == 3)
            texts[i] = model->TerminalDcToString(record.gene, record.terminalSymbol);
    }
    geometry_->SetLayout(std::move(positions), std::move(texts), model->Genes());
    geometry_->ClearAll();
    geometry_->DrawTrees();
    update();
}

void ctlDrawing::ReDrawTree(float x, float y)
{
    geometry_->ReDrawTree(x, y);
    update();
}

void ctlDrawing::ClearAll()
{
    geometry_->ClearAll();
    update();
}

// Lets go of the run so a hidden widget doesn't keep it alive. The geometry stays, so the tree can
// still be painted when the widget is shown again.
void ctlDrawing::hideEvent(QHideEvent* event)
{
    run_.reset();
    QWidget::hideEvent(event);
}

// Shared by the screen and by Picture. The painter is scaled so that the lists can be drawn in
// their own twips, and its state is restored at the end.
void ctlDrawing::paintDrawing(QPainter& painter, double scale) const
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    painter.scale(scale, scale);
    // The font is sized in points for the device; under the twips scale it
    // is set in twips (20 to the point).
    QFont font = font_;
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(font_.pointSizeF() * 20))));
    painter.setFont(font);
    // The clip is reported in the scaled coordinates, that is in twips. A painter without a clip,
    // as in Picture, reports an empty one, and then a huge rectangle lets everything through. The
    // margin of 2000 matters for labels, which are tested by their top left corner alone although
    // their text reaches further right.
    const QRectF visible = painter.clipBoundingRect().isEmpty()
                               ? QRectF(-1e9, -1e9, 2e9, 2e9)
                               : painter.clipBoundingRect().adjusted(-2000, -2000, 2000, 2000);
    painter.setPen(QColor(0, 0, 255));
    for (const auto& label : geometry_->labels())
        if (const QPointF at(static_cast<double>(label.x), static_cast<double>(label.y)); visible.contains(at))
            painter.drawText(QRectF(at, QSizeF(1e6, 1e6)), Qt::AlignLeft | Qt::AlignTop,
                             QString::fromStdString(label.text));
    QPen black(Qt::black);
    black.setWidthF(15);  // one pixel at 96 DPI
    painter.setPen(black);
    for (const auto& link : geometry_->links()) {
        const QLineF line(static_cast<double>(link.x1), static_cast<double>(link.y1), static_cast<double>(link.x2),
                          static_cast<double>(link.y2));
        // A vertical or horizontal line spans a rectangle with no area, which never counts as
        // intersecting, so it is widened by 1 on each side. Normalizing handles children to the
        // left of their parent.
        if (visible.intersects(QRectF(line.p1(), line.p2()).normalized().adjusted(-1, -1, 1, 1)))
            painter.drawLine(line);
    }
    painter.setBrush(Qt::NoBrush);
    for (const auto& node : geometry_->nodes()) {
        const double x = static_cast<double>(node.x), y = static_cast<double>(node.y);
        const double rx = static_cast<double>(node.radius);
        const double ry = node.aspect < 1 ? rx * static_cast<double>(node.aspect) : rx;
        const QRectF box(x - rx, y - ry, 2 * rx, 2 * ry);
        if (!visible.intersects(box)) continue;
        painter.drawEllipse(QPointF(x, y), rx, ry);
        // The text gets a box twice as large around the same centre, 800 by 800 for a circle of
        // radius 200, so it isn't cut at the outline.
        painter.drawText(box.adjusted(-rx, -ry, rx, ry), Qt::AlignCenter, QString::fromStdString(node.text));
    }
    painter.restore();
}

void ctlDrawing::paintEvent(QPaintEvent* event)
{
    ++paints_;
    QPainter painter(this);
    // The widget has automatic background filling switched off, so the white ground has to be
    // painted here.
    painter.fillRect(event->rect(), Qt::white);
    // Only the part on view is painted: the entries outside the clip are
    // passed over.
    painter.setClipRect(event->rect());
    paintDrawing(painter, pixelsPerTwip());
}

// Renders the whole drawing at screen resolution with 1000 twips to spare on each axis. At 96 DPI
// an image width of 5010 gives 6010 / 15, rounded up to 401 pixels.
QImage ctlDrawing::Picture() const
{
    const double scale = pixelsPerTwip();
    const double width = std::ceil((static_cast<double>(ImageWidth()) + 1000) * scale);
    const double height = std::ceil((static_cast<double>(ImageHeight()) + 1000) * scale);
    // Checked while the sizes are still doubles, so a huge drawing is refused before the
    // conversion to int could overflow.
    if (width > kMaxPictureSide || height > kMaxPictureSide || width * height > static_cast<double>(kMaxPicturePixels))
        qlm::raise(kErrPictureTooLarge, "ctlDrawing",
                   "The drawing is too large for one picture. Choose a smaller zoom and try again.");
    QImage picture(std::max(1, static_cast<int>(width)), std::max(1, static_cast<int>(height)), QImage::Format_RGB32);
    if (picture.isNull()) qlm::raise(7, "ctlDrawing", "Out of memory.");
    picture.setDotsPerMeterX(std::lround(logicalDpiX() / 0.0254));
    picture.setDotsPerMeterY(std::lround(logicalDpiY() / 0.0254));
    // A new QImage holds uninitialized pixels, so it must be filled before painting.
    picture.fill(Qt::white);
    QPainter painter(&picture);
    paintDrawing(painter, scale);
    return picture;
}

// The picture is rendered before the file is opened, so a drawing that is too large never touches
// the target. QSaveFile replaces an existing file only in commit, which keeps the old one when
// writing fails.
void ctlDrawing::Save(const std::string& path) const
{
    const QImage picture = Picture();
    const QString name = QString::fromStdString(path);
    // Only the ending .png, in upper or lower case, selects PNG. Another name, even one ending in
    // .jpg, gets BMP content.
    const char* format = name.endsWith(QLatin1String(".png"), Qt::CaseInsensitive) ? "PNG" : "BMP";
    QSaveFile file(name);
    if (!file.open(QIODevice::WriteOnly))
        qlm::raise(75, "ctlDrawing", "The picture could not be saved to " + path + ": " + file.errorString().toStdString());
    if (!picture.save(&file, format)) {
        file.cancelWriting();
        qlm::raise(75, "ctlDrawing", "The picture could not be written to " + path + ".");
    }
    if (!file.commit())
        qlm::raise(75, "ctlDrawing", "The picture could not be saved to " + path + ": " + file.errorString().toStdString());
}

void ctlDrawing::EditCopy() const { QGuiApplication::clipboard()->setImage(Picture()); }

// Prints the same image that Save writes, so the size limits of Picture apply here too.
bool ctlDrawing::PrintTree() { return PrintHelpers::PrintImage(Picture(), window()); }

}  // namespace TAL4BaseControl
