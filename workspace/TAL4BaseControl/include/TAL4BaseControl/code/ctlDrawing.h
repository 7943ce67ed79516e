#pragma once
// The expression trees of a run's current model: one tree per gene, each
// labelled "Sub-ET " and the gene's number, nodes as circles (ellipses for
// texts wider than a circle) with their symbols, children joined to their
// parents by lines.
//
// The geometry is TreeGeometry (TreeGeometry.h); ctlDrawing is the widget
// that paints its lists with QPainter, twips mapped to pixels through the widget's
// logical DPI. The screen paints only what is on view; Save, EditCopy and
// PrintTree render the whole drawing into one picture, and refuse one above
// kMaxPicturePixels.

#include <QFont>
#include <QImage>
#include <QWidget>

class QPainter;

#include <cstdint>
#include <memory>
#include <string>

namespace TAL4objs {
class Run;
}

namespace TAL4BaseControl {

class TreeGeometry;

class ctlDrawing : public QWidget {
    Q_OBJECT
public:
    // The largest picture Save, EditCopy and PrintTree make (pixels).
    static constexpr std::int64_t kMaxPicturePixels = 40'000'000;
    static constexpr int kMaxPictureSide = 32'000;
    // Raised when the whole drawing would be a larger picture.
    static constexpr std::int32_t kErrPictureTooLarge = 31100;

    explicit ctlDrawing(QWidget* parent = nullptr);
    ~ctlDrawing() override;

    TreeGeometry& geometry() { return *geometry_; }
    const TreeGeometry& geometry() const { return *geometry_; }

    // style and fillColour are kept for callers that pass them; the drawing
    // is always black and blue on white.
    void Init(std::int32_t style, std::int32_t fillColour, const std::string& fontName, float zoom);
    void SetOrigin(float x, float y);
    // Lays out the run's current model through the engine bridge and draws
    // it; layout and text failures reach the caller.
    void DrawTree(const std::shared_ptr<TAL4objs::Run>& run);
    void ReDrawTree(float x, float y);
    void ClearAll();

    float ImageWidth() const;
    float ImageHeight() const;
    float StartX() const;
    float StartY() const;

    // While true, each node, link and label added repaints the control at
    // once; setting it true repaints once. The tree drawing turns it off
    // while it adds and on when done.
    bool Repaint() const { return repaint_; }
    void setRepaint(bool RHS);
    // The radius of a node circle (twips); Init sets it to 200 × zoom.
    float NodeRadius() const;
    void setNodeRadius(float RHS);
    // Adding to the drawing, at positions in twips.
    void DrawNode(float x, float y, const std::string& text);
    void DrawLinkLine(float x1, float y1, float x2, float y2);
    void DrawLabel(float x, float y, const std::string& text);
    // Adds the node as DrawNode does and draws its circle (or ellipse) on
    // the printer page that page paints, in twips of that page; no repaint.
    void PrintNode(float x, float y, const std::string& text, QPainter& page);

    // The drawing surface: its window, its scale (always twips, mode 1), its
    // inner size in that scale and its unit conversion between the scale
    // modes 0 (the surface's own: twips), 1 twips, 2 points, 3 pixels,
    // 4 characters (120 by 240 twips), 5 inches, 6 millimetres and
    // 7 centimetres. hDC is the device painted on.
    WId hWnd();
    float ScaleMode() const { return 1; }
    float ScaleWidth() const;
    float ScaleHeight() const;
    float ScaleX(float value, std::int16_t fromScale, std::int16_t toScale) const;
    float ScaleY(float value, std::int16_t fromScale, std::int16_t toScale) const;
    QPaintDevice* hDC() { return this; }
    float zoom() const { return zoom_; }
    const QFont& drawingFont() const { return font_; }

    // The whole drawing as one picture (ImageWidth + 1000 by ImageHeight +
    // 1000 twips); kErrPictureTooLarge above the limit.
    QImage Picture() const;
    // The picture as a BMP file, or PNG when the name ends in ".png";
    // written to a temporary file and renamed into place.
    void Save(const std::string& path) const;
    void EditCopy() const;
    // The printer dialog, then the picture on one page; false on Cancel.
    bool PrintTree();

    // How many times the widget painted (for those who look).
    int paints() const { return paints_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    double pixelsPerTwip() const;
    void paintDrawing(QPainter& painter, double scale) const;
    float textWidth(const std::string& text) const;
    double twipsPerUnit(std::int16_t scaleMode, bool horizontal) const;
    void repaintIfAsked();

    std::unique_ptr<TreeGeometry> geometry_;
    QFont font_;
    float zoom_ = 1;
    std::weak_ptr<TAL4objs::Run> run_;
    int paints_ = 0;
    bool repaint_ = true;
};

}  // namespace TAL4BaseControl
