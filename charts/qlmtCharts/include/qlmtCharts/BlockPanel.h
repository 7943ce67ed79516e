#pragma once
// The block panel ("qlmtCharts.BlockPanel"): how often each input variable
// of a data set is used, as a grid of small coloured blocks, one per variable
// in column order, filled row by row. Its popup menu switches the colouring
// (heat map, random colours, monochromatic) and the colour of unused
// variables (white or grey) and offers Copy and Print; each change is
// announced twice through SetMenuOptionItem (the scheme's menu id, then the
// absent colour's) so that the host can check its own menu entries.

#include "qlmtCharts/ChartSurface.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class QAction;
class QMenu;

namespace CoreInterfaces {
class IConfigurationSettings;
}
namespace TALInterfaces {
class IDataSet;
}

namespace qlmtCharts {

class ColorConverter;

enum UsageMode : std::int32_t {
    umHeatMap = 0,
    umHeatMapGreyAbsent = 1,
    umInitialRandomColors = 2,
    umInitialRandomColorsGreyAbsent = 3,
    umMonochromatic = 4,
    umMonochromaticGreyAbsent = 5,
};

enum PopupMenuIndex : std::int32_t {
    pmiHeatMap = 0,
    pmiRandom = 1,
    pmiMonochromatic = 2,
    pmiWhite = 4,
    pmiGrey = 5,
    pmiCopy = 7,
    pmiPrint = 9,
};

class BlockPanel : public ChartSurface {
    Q_OBJECT

public:
    // The most variables a stored text may hold.
    static constexpr std::int32_t kMaxStoredCounts = 1 << 20;

    explicit BlockPanel(QWidget* parent = nullptr);
    ~BlockPanel() override;

    std::int32_t BackColor() const { return backColor_; }
    void setBackColor(std::int32_t RHS);

    // Writing sets the absent colour: white for 0 and 2, otherwise the
    // configured "Run.UsageChart.AbsentColor.<mode>" (a missing key or no
    // configuration yet raises, the mode already stored). No repaint.
    std::int32_t ChartMode() const { return chartMode_; }
    void setChartMode(std::int32_t RHS);
    // As choosing the popup menu entry with this index: new mode, check
    // marks, the two events, Copy or Print, repaint.
    void ToggleChartMode(std::int32_t pIndex);

    // Keeps the data set, makes pConfig the configuration of every block
    // panel, and prepares variables 0 .. TerminalCount - 1.
    void Init(const std::shared_ptr<TALInterfaces::IDataSet>& pDataSet,
              const std::shared_ptr<CoreInterfaces::IConfigurationSettings>& pConfig);
    // Only after Init: the usage counts (the buffer reused); no repaint.
    void SetData(const std::vector<std::int32_t>& pData);
    // Drops the counts and repaints.
    void Clear();
    // Schedules a repaint (coalesced).
    void Refresh();
    // The height in twips at which the blocks are square; 0 before Init.
    float GetSquaredHeight();
    std::int32_t GetColumns() const;
    std::int32_t GetRows() const;

    std::string ToString() const override;
    void FromString(const std::string& value) override;
    bool IsTypeOf(const std::string& value) const override;

    // Read access for hosts and tests.
    bool Ready() const { return ready_; }
    bool HasData() const { return hasData_; }
    bool BlockBorders() const { return blockBorders_; }
    std::int32_t AbsentColor() const { return absentColor_; }
    std::int32_t TerminalCount() const { return terminalCount_; }
    std::int32_t StartIndex() const { return startIndex_; }
    std::int32_t EndIndex() const { return endIndex_; }
    const std::vector<std::int32_t>& UsageData() const { return usageData_; }
    // The colour a variable used c times gets in the heat map.
    std::int32_t HeatColor(std::int32_t c) const;
    // Check marks of the popup entries 0..9.
    bool IsChecked(std::int32_t pIndex) const;
    QMenu* PopupMenu() const { return mnuMain_; }
    QWidget* PlotArea() const;
    std::string ToolTipAt(QPoint gridPixel);

signals:
    void SetMenuOptionItem(std::int32_t pMenuId);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void hidePopup() override;

private:
    class Grid;
    friend class Grid;
    void paintGrid(QPainter& p, const QSize& size);
    void prepare(std::int32_t n);
    void setCheckMarks();
    void raiseMenuEvents();
    void choose(std::int32_t pIndex, bool fromMenu);
    void showPopup(const QPoint& globalPos);

    std::int32_t startIndex_ = 0;
    std::int32_t endIndex_ = 0;
    std::int32_t terminalCount_ = 0;
    std::vector<std::int32_t> randomColors_;
    std::vector<std::int32_t> usageData_;
    bool hasData_ = false;
    bool ready_ = false;
    bool blockBorders_ = false;
    std::int32_t chartMode_ = umHeatMap;
    std::int32_t absentColor_ = 0;
    std::int32_t heatHue_ = 0;
    std::int32_t heatSaturationFactor_ = 0;
    std::int32_t heatBrightness_ = 0;
    std::int32_t monochromeColor_ = 0;
    std::unique_ptr<ColorConverter> hsbConverter_;
    std::shared_ptr<TALInterfaces::IDataSet> dataSet_;
    std::int32_t backColor_;

    Grid* pic_ = nullptr;
    QMenu* mnuMain_ = nullptr;
    std::vector<QAction*> mnuMode_;
};

}  // namespace qlmtCharts
