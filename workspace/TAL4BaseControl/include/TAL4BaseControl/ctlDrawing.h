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

    std::unique_ptr<TreeGeometry> geometry_;
    QFont font_;
    float zoom_ = 1;
    std::weak_ptr<TAL4objs::Run> run_;
    int paints_ = 0;
};

}  // namespace TAL4BaseControl
