// The expression-tree drawing without a window (positions to nodes, links
// and labels in twips), its painting and pictures, and the scroll-bar
// buddies that scroll it.
#include "TAL4BaseControl/code/ScrollBarBuddy.h"
#include "TAL4BaseControl/code/TreeGeometry.h"
#include "TAL4BaseControl/code/ctlDrawing.h"

#include "qlmtest/Errors.h"
#include "qlmtest/TestSupport.h"

#include <QImage>
#include <QPainter>
#include <QTest>
#include <QPixmap>
#include <QScrollBar>

#include <gtest/gtest.h>

using TAL4BaseControl::TreeNode;
using TAL4BaseControl::HScrollBarBuddy;
using TAL4BaseControl::TreeGeometry;
using TAL4BaseControl::VScrollBarBuddy;

namespace {

TreeNode record(int gene, int kind, float column, float row, std::initializer_list<float> children = {})
{
    TreeNode n;
    n.gene = gene;
    n.kind = kind;
    n.position = column;
    n.level = row;
    int i = 0;
    for (float c : children) n.children[i++] = c;
    return n;
}

// One character is 120 twips wide (Courier New at 10 points).
TreeGeometry geometry(float zoom = 1)
{
    TreeGeometry g([](const std::string& text) { return 120.0f * static_cast<float>(text.size()); });
    g.Init(zoom);
    return g;
}

// Gene 1: + over d0 and d1; gene 2: the terminal d2 alone, on the rows below.
std::vector<TreeNode> twoGenes()
{
    auto positions = TreeGeometry::EmptyPositions(6);
    positions[0] = record(0, 2, 1, 0, {0, 2});
    positions[1] = record(0, 1, 0, 1);
    positions[2] = record(0, 1, 2, 1);
    positions[3] = record(1, 1, 0, 3);
    return positions;
}

}  // namespace

TEST(TreeGeometry, NodesLinksAndLabelsInTwips)
{
    TreeGeometry g = geometry();
    auto positions = TreeGeometry::EmptyPositions(3);
    positions[0] = record(0, 2, 0, 0, {1});
    positions[1] = record(0, 1, 1, 1);
    g.SetLayout(positions, {"*", "d0", ""}, 1);
    g.DrawTrees();
    ASSERT_EQ(g.nodes().size(), 2u);
    EXPECT_FLOAT_EQ(g.nodes()[0].x, 600);
    EXPECT_FLOAT_EQ(g.nodes()[0].y, 600);
    EXPECT_FLOAT_EQ(g.nodes()[0].radius, 200);
    EXPECT_FLOAT_EQ(g.nodes()[0].aspect, 1);
    ASSERT_EQ(g.links().size(), 1u);
    EXPECT_FLOAT_EQ(g.links()[0].x1, 600);
    EXPECT_FLOAT_EQ(g.links()[0].y1, 800);
    EXPECT_FLOAT_EQ(g.links()[0].x2, 1300);
    EXPECT_FLOAT_EQ(g.links()[0].y2, 1100);
    // The label: at x 100, 250 above the top of the gene's first circle.
    ASSERT_EQ(g.labels().size(), 1u);
    EXPECT_EQ(g.labels()[0].text, "Sub-ET 1");
    EXPECT_FLOAT_EQ(g.labels()[0].x, 100);
    EXPECT_FLOAT_EQ(g.labels()[0].y, 600 - 200 - 250);
    // "d0" is wider than the radius: an ellipse as wide as the text and as
    // high as a circle.
    EXPECT_FLOAT_EQ(g.nodes()[1].radius, 240);
    EXPECT_FLOAT_EQ(g.nodes()[1].radius * g.nodes()[1].aspect, 200);
    EXPECT_FLOAT_EQ(g.ImageWidth(), 1300);
    EXPECT_FLOAT_EQ(g.ImageHeight(), 700 + 600 + 600 - 100);
}

TEST(TreeGeometry, GenesAreLabelledAndLaterGenesEndTheWalk)
{
    TreeGeometry g = geometry();
    g.SetLayout(twoGenes(), {"+", "d0", "d1", "d2"}, 2);
    g.DrawTrees();
    ASSERT_EQ(g.labels().size(), 2u);
    EXPECT_EQ(g.labels()[1].text, "Sub-ET 2");
    EXPECT_EQ(g.nodes().size(), 4u);
    // The same layout read as a one-gene model stops at the second gene.
    TreeGeometry one = geometry();
    one.SetLayout(twoGenes(), {"+", "d0", "d1", "d2"}, 1);
    one.DrawTrees();
    EXPECT_EQ(one.nodes().size(), 3u);
    EXPECT_EQ(one.labels().size(), 1u);
}

TEST(TreeGeometry, ReDrawTreeShiftsEverythingButTheLabels)
{
    TreeGeometry g = geometry();
    g.SetLayout(twoGenes(), {"+", "d0", "d1", "d2"}, 2);
    g.DrawTrees();
    const auto nodes = g.nodes();
    const auto links = g.links();
    const auto labels = g.labels();
    g.ReDrawTree(0, 0);
    ASSERT_EQ(g.nodes().size(), nodes.size());
    for (std::size_t i = 0; i < nodes.size(); ++i) EXPECT_FLOAT_EQ(g.nodes()[i].x, nodes[i].x);
    g.ReDrawTree(100, 0);
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        EXPECT_FLOAT_EQ(g.nodes()[i].x, nodes[i].x - 100);
        EXPECT_FLOAT_EQ(g.nodes()[i].y, nodes[i].y);
    }
    for (std::size_t i = 0; i < links.size(); ++i) {
        EXPECT_FLOAT_EQ(g.links()[i].x1, links[i].x1 - 100);
        EXPECT_FLOAT_EQ(g.links()[i].x2, links[i].x2 - 100);
    }
    for (std::size_t i = 0; i < labels.size(); ++i) {
        EXPECT_FLOAT_EQ(g.labels()[i].x, 100);
        EXPECT_FLOAT_EQ(g.labels()[i].y, labels[i].y);
    }
}

TEST(TreeGeometry, ZoomScalesAndImageWidthOnlyGrows)
{
    TreeGeometry g = geometry(0.5f);
    EXPECT_FLOAT_EQ(g.StartX(), 300);
    EXPECT_FLOAT_EQ(g.NodeRadius(), 100);
    g.SetLayout(twoGenes(), {"+", "d0", "d1", "d2"}, 2);
    g.DrawTrees();
    EXPECT_FLOAT_EQ(g.nodes()[0].x, 350 + 300);
    const float wide = g.ImageWidth();
    // A narrower model afterwards leaves the width as it was.
    auto narrow = TreeGeometry::EmptyPositions(2);
    narrow[0] = record(0, 1, 0, 0);
    g.SetLayout(narrow, {"d0", ""}, 1);
    g.ClearAll();
    g.DrawTrees();
    EXPECT_FLOAT_EQ(g.ImageWidth(), wide);
    // An empty layout draws nothing and has no height.
    g.SetLayout(TreeGeometry::EmptyPositions(3), {}, 1);
    g.ClearAll();
    g.DrawTrees();
    EXPECT_TRUE(g.nodes().empty());
    EXPECT_FLOAT_EQ(g.ImageHeight(), 0);
}

TEST(TreeDrawing, PicturesAreRefusedAboveTheLimitAndScreenPaintsTakeNoPicture)
{
    TAL4BaseControl::ctlDrawing drawing;
    drawing.resize(400, 300);
    auto positions = TreeGeometry::EmptyPositions(3);
    positions[0] = record(0, 2, 0, 0, {1});
    positions[1] = record(0, 1, 1, 1);
    drawing.geometry().SetLayout(positions, {"*", "d0", ""}, 1);
    drawing.geometry().DrawTrees();
    const QImage small = drawing.Picture();
    // 96 DPI: 15 twips to the pixel.
    const double perTwip = drawing.logicalDpiX() / 1440.0;
    EXPECT_NEAR(small.width(), (1300 + 1000) * perTwip, 1.5);
    // A black pixel where the link runs and blue where the label is.
    bool blue = false;
    for (int y = 0; y < small.height() && !blue; ++y)
        for (int x = 0; x < 60 * perTwip * 15 && x < small.width(); ++x)
            if (small.pixelColor(x, y).blue() > 200 && small.pixelColor(x, y).red() < 100) blue = true;
    EXPECT_TRUE(blue);

    // Far to the right at 500 %: the picture would be too large.
    drawing.Init(0, 0xFFFFFF, "Courier New", 5);
    auto wide = TreeGeometry::EmptyPositions(3);
    wide[0] = record(0, 2, 0, 0, {400});
    wide[1] = record(0, 1, 400, 40);
    drawing.geometry().SetLayout(wide, {"*", "d0", ""}, 1);
    drawing.geometry().DrawTrees();
    EXPECT_EQ(qlmtest::errorNumber([&] { (void)drawing.Picture(); }), TAL4BaseControl::ctlDrawing::kErrPictureTooLarge);
    qlmtest::TempDir dir;
    const std::string bmp = dir.file("tree.bmp");
    EXPECT_EQ(qlmtest::errorNumber([&] { drawing.Save(bmp); }), TAL4BaseControl::ctlDrawing::kErrPictureTooLarge);
    EXPECT_FALSE(std::filesystem::exists(bmp));
    // The screen still paints its own part, at the widget's size.
    const QPixmap shown = drawing.grab();
    EXPECT_GT(drawing.paints(), 0);
    EXPECT_EQ(shown.width(), 400);
}

TEST(TreeDrawing, RadiusRepaintPrintNodeAndTheDrawingSurface)
{
    TAL4BaseControl::ctlDrawing drawing;
    drawing.resize(400, 300);
    drawing.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&drawing));

    // The radius: Init sets it by the zoom, a setting holds for later nodes.
    drawing.Init(0, 0xFFFFFF, "Courier New", 1.5f);
    EXPECT_FLOAT_EQ(drawing.NodeRadius(), 300);
    drawing.setNodeRadius(250);
    EXPECT_FLOAT_EQ(drawing.NodeRadius(), 250);
    drawing.DrawNode(600, 600, "+");
    ASSERT_EQ(drawing.geometry().nodes().size(), 1u);
    EXPECT_FLOAT_EQ(drawing.geometry().nodes()[0].radius, 250);

    // Repaint: each addition repaints while it is on; off, none does, and
    // turning it on repaints once.
    EXPECT_TRUE(drawing.Repaint());
    int paints = drawing.paints();
    drawing.DrawLabel(100, 100, "Sub-ET 1");
    EXPECT_EQ(drawing.paints(), paints + 1);
    drawing.setRepaint(false);
    paints = drawing.paints();
    drawing.DrawNode(1300, 1300, "d0");
    drawing.DrawLinkLine(600, 850, 1300, 1150);
    drawing.DrawLabel(100, 900, "Sub-ET 2");
    EXPECT_EQ(drawing.paints(), paints);
    drawing.setRepaint(true);
    EXPECT_EQ(drawing.paints(), paints + 1);
    EXPECT_EQ(drawing.geometry().links().size(), 1u);
    EXPECT_EQ(drawing.geometry().labels().size(), 2u);

    // PrintNode adds the node and draws its outline on the page at once, in
    // twips of the page; the control does not repaint.
    QImage page(300, 300, QImage::Format_RGB32);
    page.setDotsPerMeterX(std::lround(96 / 0.0254));
    page.setDotsPerMeterY(std::lround(96 / 0.0254));
    page.fill(Qt::white);
    paints = drawing.paints();
    {
        QPainter painter(&page);
        drawing.setNodeRadius(300);
        drawing.PrintNode(1440, 1440, "x", painter);
    }
    EXPECT_EQ(drawing.paints(), paints);
    ASSERT_EQ(drawing.geometry().nodes().size(), 3u);
    EXPECT_EQ(drawing.geometry().nodes()[2].text, "x");
    // 96 pixels to the inch: the centre at (96, 96), the circle (a one
    // letter text is narrower than the radius) 20 pixels round it.
    const auto darkNear = [&](int x, int y) {
        for (int dx = -2; dx <= 2; ++dx)
            for (int dy = -2; dy <= 2; ++dy)
                if (page.pixelColor(x + dx, y + dy).lightness() < 128) return true;
        return false;
    };
    EXPECT_TRUE(darkNear(96 + 20, 96));
    EXPECT_TRUE(darkNear(96 - 20, 96));
    EXPECT_TRUE(darkNear(96, 96 - 20));
    EXPECT_FALSE(darkNear(96, 96)) << "an outline, not a disc";
    EXPECT_FALSE(darkNear(96 + 30, 96));
    page.save(QString::fromStdString((qlmtest::outputDir() / "screenshots" / "tree-drawing-print-node.png").string()));

    // The surface: twips, its size in twips, and the unit conversions.
    const double perTwip = drawing.logicalDpiX() / 1440.0;
    EXPECT_NE(drawing.hWnd(), WId(0));
    EXPECT_EQ(drawing.hDC(), static_cast<QPaintDevice*>(&drawing));
    EXPECT_FLOAT_EQ(drawing.ScaleMode(), 1);
    EXPECT_NEAR(drawing.ScaleWidth(), 400 / perTwip, 0.01);
    EXPECT_NEAR(drawing.ScaleHeight(), 300 / (drawing.logicalDpiY() / 1440.0), 0.01);
    struct Conversion {
        float value;
        std::int16_t from, to;
        double x, y;
    };
    const Conversion conversions[] = {
        {1, 5, 1, 1440, 1440},                                                // an inch in twips
        {1440, 1, 3, double(drawing.logicalDpiX()), double(drawing.logicalDpiY())},  // and in pixels
        {1, 4, 1, 120, 240},                                                  // a character
        {2.54f, 7, 6, 25.4, 25.4},                                            // centimetres to millimetres
        {10, 2, 0, 200, 200},                                                 // points to the surface's own
    };
    for (const Conversion& c : conversions) {
        SCOPED_TRACE(std::to_string(c.from) + " to " + std::to_string(c.to));
        EXPECT_NEAR(drawing.ScaleX(c.value, c.from, c.to), c.x, 1e-3);
        EXPECT_NEAR(drawing.ScaleY(c.value, c.from, c.to), c.y, 1e-3);
    }
    EXPECT_EQ(qlmtest::errorNumber([&] { (void)drawing.ScaleX(1, 9, 1); }), 5);
}

TEST(ScrollBarBuddies, StepsClampAndDrags)
{
    QScrollBar bar(Qt::Vertical);
    bar.setRange(0, 100);
    bar.setSingleStep(1);
    bar.setPageStep(10);
    VScrollBarBuddy buddy;
    buddy.Init(&bar);

    // An arrow click near the end: 550 -> 600 (not 650), the bar at its Max.
    buddy.Start(600, 550);
    bar.setValue(1);
    EXPECT_EQ(buddy.Moved(), 600);
    EXPECT_EQ(bar.value(), 100);

    // Back to Value 20 with Position 50, then a click in the track towards
    // the start: Position 0 and the bar at 0.
    HScrollBarBuddy h;
    QScrollBar hbar(Qt::Horizontal);
    hbar.setRange(0, 100);
    hbar.setSingleStep(1);
    hbar.setPageStep(10);
    h.Init(&hbar);
    hbar.setValue(20);
    h.Start(600, 0);
    (void)h.Moved();  // a drag to 20: 120
    EXPECT_EQ(h.Position(), 120);
    h.setPosition(50);
    hbar.setValue(10);
    EXPECT_EQ(h.Moved(), 0);
    EXPECT_EQ(hbar.value(), 0);

    // A drag from 20 to 50: 50 x 600 / 100 = 300.
    hbar.setValue(20);
    (void)h.Moved();
    hbar.setValue(50);
    EXPECT_EQ(h.Moved(), 300);
    EXPECT_EQ(hbar.value(), 50);
    // No change: delta 0 recomputes the position from the thumb.
    h.setPosition(7);
    EXPECT_EQ(h.Moved(), 300);
}

TEST(ScrollBarBuddies, NothingToScrollGivesPositionZeroAndLeavesTheBar)
{
    struct Case {
        int extent, max;
    };
    for (const Case c : {Case{0, 100}, Case{600, 0}, Case{0, 0}}) {
        QScrollBar bar(Qt::Horizontal);
        bar.setRange(0, c.max);
        bar.setSingleStep(1);
        bar.setPageStep(10);
        HScrollBarBuddy buddy;
        buddy.Init(&bar);
        buddy.Start(c.extent, 40);
        bar.setValue(1);
        const int before = bar.value();
        EXPECT_EQ(buddy.Moved(), 0) << c.extent << " " << c.max;
        EXPECT_EQ(bar.value(), before);
    }
}
