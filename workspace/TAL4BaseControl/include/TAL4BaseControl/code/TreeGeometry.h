#pragma once
// The expression-tree drawing without a window: it turns the engine's layout
// records (grid columns and rows, TreeNode of DLLcomm.h) into node, link and
// label lists in twips (1/1440 inch). ctlDrawing paints what it holds.

#include "TAL4BaseControl/engine/DLLcomm.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace TAL4BaseControl {

class TreeGeometry {
public:
    struct Node {
        float x = 0, y = 0, radius = 0, aspect = 1;
        std::string text;
    };
    struct Link {
        float x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    };
    struct Label {
        float x = 0, y = 0;
        std::string text;
    };
    // The width of a text in twips, in the drawing's font.
    using Measure = std::function<float(const std::string&)>;

    explicit TreeGeometry(Measure measure = {});
    void setMeasure(Measure measure) { measure_ = std::move(measure); }

    // Margins, spacings and radius for the zoom factor (1 is 100 %); the
    // origin goes to the margins.
    void Init(float zoom);
    void SetOrigin(float x, float y);
    void DrawNode(float x, float y, const std::string& text);
    void DrawLinkLine(float x1, float y1, float x2, float y2);
    void DrawLabel(float x, float y, const std::string& text);
    void ClearAll();

    // The layout to draw: the records, one text per record (for kinds 1 to
    // 3) and the model's gene count; records of later genes end the walk.
    void SetLayout(std::vector<TreeNode> positions, std::vector<std::string> texts, std::int32_t genes);
    // Draws the trees of the layout at the current origin.
    void DrawTrees();
    // The origin moved by the scroll offset (x, y), and the trees drawn again
    // from the layout already made.
    void ReDrawTree(float x, float y);

    float StartX() const { return startX_; }
    float StartY() const { return startY_; }
    float NodeRadius() const { return nodeRadius_; }
    void setNodeRadius(float RHS) { nodeRadius_ = RHS; }
    float ImageWidth() const { return imageWidth_; }
    float ImageHeight() const { return imageHeight_; }
    float originX() const { return originX_; }
    float originY() const { return originY_; }
    const std::vector<Node>& nodes() const { return nodes_; }
    const std::vector<Link>& links() const { return links_; }
    const std::vector<Label>& labels() const { return labels_; }
    const std::vector<TreeNode>& positions() const { return positions_; }

    // A fresh position list: every record empty (gene -10000, kind -1).
    static std::vector<TreeNode> EmptyPositions(std::size_t count = 1001);

private:
    Measure measure_;
    float startX_ = 600, startY_ = 600;
    float columnSpacing_ = 700, rowSpacing_ = 700;
    float nodeRadius_ = 200;
    float originX_ = 600, originY_ = 600;
    float imageWidth_ = 0, imageHeight_ = 0;
    std::vector<Node> nodes_;
    std::vector<Link> links_;
    std::vector<Label> labels_;
    std::vector<TreeNode> positions_;
    std::vector<std::string> texts_;
    std::int32_t genes_ = 0;
};

}  // namespace TAL4BaseControl
