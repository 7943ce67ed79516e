/*
 * Paints a grid with one block for each variable, coloured by how often it is used, and lets a
 * menu switch the colour scheme. Init takes the data set and the configuration and sizes
 * everything; SetData then brings the counts, and is ignored before Init. The menu and
 * ToggleChartMode both go through choose, which turns an entry into a mode number from 0 to 5. A
 * panel restored by FromString paints no blocks until Init has run, and Init takes the index range
 * from the data set again.
 */
#include "qlmtCharts/BlockPanel.h"

#include "Numbers.h"
#include "Xml.h"
#include "qlmtCharts/ColorConverter.h"

#include "CoreInterfaces/CoreInterfaces.h"
#include "TALInterfaces/DataSet.h"
#include "qlm/Error.h"
#include "qlm/KeyedCollection.h"

#include <QMenu>
#include <QMouseEvent>
#include <QPainter>

#include <chrono>
#include <cmath>
#include <random>

namespace qlmtCharts {

// Child widget that passes painting and the mouse on to the panel, to which panel_ is a plain,
// non-owning pointer.
class BlockPanel::Grid : public QWidget {
public:
    explicit Grid(BlockPanel* panel) : QWidget(panel), panel_(panel)
    {
        setObjectName("pic");
        setMouseTracking(true);
        // Qt no longer clears the widget before painting, so paintGrid has to fill the whole
        // background first.
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        panel_->paintGrid(p, size());
    }
    void mouseMoveEvent(QMouseEvent* e) override { setToolTip(QString::fromStdString(panel_->ToolTipAt(e->pos()))); }
    void mousePressEvent(QMouseEvent* e) override
    {
        if (e->button() == Qt::RightButton) panel_->showPopup(e->globalPosition().toPoint());
    }

private:
    BlockPanel* panel_;
};

namespace {

constexpr std::int32_t kWhite = 0xFFFFFF;
constexpr std::int32_t kSmallPanel = 1000;  // below this last index absent variables are drawn

// The configuration every block panel reads: the one the last Init gave.
std::shared_ptr<CoreInterfaces::IConfigurationSettings>& libraryConfig()
{
    static std::shared_ptr<CoreInterfaces::IConfigurationSettings> config;
    return config;
}

std::int32_t configInteger(const std::string& key)
{
    const auto& config = libraryConfig();
    if (!config) qlm::raise(91, "BlockPanel", "Object variable or With block variable not set");
    const auto settings = config->AppSettings();
    if (!settings) qlm::raise(91, "BlockPanel", "Object variable or With block variable not set");
    const std::string text = settings->item(key).toText();  // a missing key raises 5
    const auto value = numbers::toInteger(text);
    if (!value) qlm::raise(qlm::errc::TypeMismatch, "BlockPanel", "Type mismatch: " + key);
    return *value;
}

// The menu ids announced for a mode: scheme, then absent colour.
constexpr std::int32_t kSchemeIds[] = {1072, 1072, 1073, 1073, 1078, 1078};
// Both tables are indexed by the mode: 3 announces 1073 and 1075.
constexpr std::int32_t kAbsentIds[] = {1074, 1075, 1074, 1075, 1074, 1075};

}  // namespace

BlockPanel::BlockPanel(QWidget* parent)
    : ChartSurface(parent), hsbConverter_(std::make_unique<ColorConverter>()), backColor_(kWhite)
{
    pic_ = new Grid(this);
    mnuMain_ = new QMenu(tr("Usage"), this);
    mnuMain_->setObjectName("mnuMain");
    const char* captions[] = {"Heat Map", "Random Colors", "Monochromatic", "-", "White for none",
                              "Grey for none", "-", "Copy", "-", "Print"};
    // i is the menu entry's number, which the pmi constants and setCheckMarks also use as an index
    // into mnuMode_. Separators are stored as well so that later entries keep their numbers, and
    // the captions must not be reordered on their own.
    for (int i = 0; i < 10; ++i) {
        QAction* action = nullptr;
        if (std::string_view(captions[i]) == "-") {
            action = mnuMain_->addSeparator();
        } else {
            action = mnuMain_->addAction(tr(captions[i]));
            if (i <= pmiGrey) action->setCheckable(true);
            connect(action, &QAction::triggered, this, [this, i] { choose(i, true); });
        }
        action->setObjectName(QString("mnuMode%1").arg(i));
        mnuMode_.push_back(action);
    }
    mnuMode_[pmiHeatMap]->setChecked(true);
    mnuMode_[pmiWhite]->setChecked(true);
    resize(300, 60);
}

BlockPanel::~BlockPanel() = default;

void BlockPanel::setBackColor(std::int32_t RHS)
{
    backColor_ = RHS;
    update();
    pic_->update();
}

// chartMode_ is set before the colour is read, so the new mode stays when the read raises. The two
// modes tested here use white; the others look up a key that ends in the mode number, so mode 5
// reads Run.UsageChart.AbsentColor.5. Nothing is repainted here.
void BlockPanel::setChartMode(std::int32_t RHS)
{
    chartMode_ = RHS;
    if (RHS == umHeatMap || RHS == umInitialRandomColors)
        absentColor_ = kWhite;
    else
        absentColor_ = configInteger("Run.UsageChart.AbsentColor." + std::to_string(RHS));
}

void BlockPanel::Init(const std::shared_ptr<TALInterfaces::IDataSet>& pDataSet,
                      const std::shared_ptr<CoreInterfaces::IConfigurationSettings>& pConfig)
{
    if (!pDataSet) qlm::raise(91, "BlockPanel", "Object variable or With block variable not set");
    dataSet_ = pDataSet;
    // prepare reads its settings through the shared pointer, so this has to come first.
    libraryConfig() = pConfig;
    prepare(pDataSet->TerminalCount());
}

void BlockPanel::prepare(std::int32_t n)
{
    if (n < 0) n = 0;
    // With no variables this is -1, and the paint loop does not run.
    endIndex_ = n - 1;
    terminalCount_ = n;
    startIndex_ = 0;
    ready_ = true;
    heatHue_ = configInteger("Run.UsageChart.HeatMap.H");
    heatSaturationFactor_ = configInteger("Run.UsageChart.HeatMap.S.Factor");
    heatBrightness_ = configInteger("Run.UsageChart.HeatMap.B");
    randomColors_.assign(static_cast<std::size_t>(n), 0);

    std::mt19937 random(static_cast<std::uint32_t>(std::chrono::system_clock::now().time_since_epoch().count()));
    std::uniform_real_distribution<double> uniform(0.0, 1.0);
    // Each channel is 0 to 254, and red is in the low byte: 10, 20, 30 gives 10 + 5120 + 1966080 =
    // 1971210. The generator is seeded from the clock, so the colours change from one Init to the
    // next.
    const auto randomColour = [&] {
        const auto channel = [&] { return static_cast<std::int32_t>(std::floor(uniform(random) * 255)); };
        const std::int32_t r = channel(), g = channel(), b = channel();
        return r + 256 * g + 65536 * b;
    };
    monochromeColor_ = randomColour();
    for (std::int32_t& colour : randomColors_) colour = randomColour();
    blockBorders_ = terminalCount_ <= configInteger("Run.UsageChart.ShowGaps.Limit");
    // A mode restored before Init gets its absent colour now that there is a
    // configuration to read it from.
    if (chartMode_ != umHeatMap && chartMode_ != umInitialRandomColors && chartMode_ >= 0 && chartMode_ <= 5)
        setChartMode(chartMode_);
    // 0 counts as no colour set yet.
    if (absentColor_ == 0) absentColor_ = kWhite;
}

// The list may be shorter than the variable count; paintGrid stops at its end. A Refresh has to
// follow, as nothing is repainted here.
void BlockPanel::SetData(const std::vector<std::int32_t>& pData)
{
    if (!ready_) return;
    usageData_.assign(pData.begin(), pData.end());
    hasData_ = true;
}

void BlockPanel::Clear()
{
    usageData_.clear();
    hasData_ = false;
    Refresh();
}

void BlockPanel::Refresh()
{
    update();
    pic_->update();
}

// Keeps the grid wide and flat: 200 variables fill 4 rows of 50, 800 fill 8 of 100 and 3200 fill
// 16 of 200.
std::int32_t BlockPanel::GetColumns() const
{
    if (!ready_) return 0;
    if (terminalCount_ <= 200) return 50;
    if (terminalCount_ <= 800) return 100;
    if (terminalCount_ <= 3200) return 200;
    return 400;
}

// 120 variables in 50 columns come to 2.4, which Ceiling takes up to 3 rows. After Init there is
// at least one row, even with no variables.
std::int32_t BlockPanel::GetRows() const
{
    if (!ready_) return 0;
    const std::int32_t columns = GetColumns();
    if (columns >= terminalCount_) return 1;
    return static_cast<std::int32_t>(Ceiling(static_cast<float>(terminalCount_) / static_cast<float>(columns)));
}

// Block width times rows would make the blocks square; 1.3 makes them taller. A scale width of 500
// with 120 variables gives 10 * 3 * 1.3 + 2 = 41 pixels, returned in twips.
float BlockPanel::GetSquaredHeight()
{
    if (!ready_) return 0;
    const auto h = static_cast<float>(static_cast<double>(ScaleWidth()) / GetColumns() * GetRows() * 1.3 + 2);
    return static_cast<float>(ScaleY(h, vbPixels, vbTwips));
}

std::int32_t BlockPanel::HeatColor(std::int32_t c) const
{
    // The saturation grows with use up to 100; the product is taken in 64
    // bits so that a large count cannot wrap into a small one.
    const std::int64_t product = static_cast<std::int64_t>(c) * heatSaturationFactor_;
    // With a factor of 10, a count of 7 gives saturation 70 and a count of 12 stops at 100.
    const auto saturation = static_cast<std::int32_t>(std::clamp<std::int64_t>(product, 0, clMaxSaturation));
    return hsbConverter_->HSBToRGB(hsbConverter_->HSBToLong(heatHue_, saturation, heatBrightness_));
}

bool BlockPanel::IsChecked(std::int32_t pIndex) const
{
    return pIndex >= 0 && pIndex < static_cast<std::int32_t>(mnuMode_.size()) &&
           mnuMode_[static_cast<std::size_t>(pIndex)]->isChecked();
}

QWidget* BlockPanel::PlotArea() const { return pic_; }
void BlockPanel::hidePopup() { mnuMain_->hide(); }

// Two pixels stay free on each side for the frame that paintEvent draws on the panel itself.
void BlockPanel::resizeEvent(QResizeEvent*) { pic_->setGeometry(2, 2, std::max(1, width() - 4), std::max(1, height() - 4)); }

void BlockPanel::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), toQColor(backColor_));
    DrawFrame(p);
}

void BlockPanel::paintGrid(QPainter& p, const QSize& size)
{
    const QColor back = toQColor(backColor_);
    p.fillRect(QRect(QPoint(0, 0), size), back);
    if (!hasData_ || !ready_) return;
    const std::int32_t columns = GetColumns();
    const std::int32_t rows = GetRows();
    // Scale: left 1, top 0, one unit per block, a tenth more at the right and
    // bottom.
    const double xs = size.width() / (columns + 0.1);
    const double ys = size.height() / (rows + 0.1);
    const bool small = endIndex_ < kSmallPanel;
    const QPen border(back, 1);
    // Lives outside the loop and starts black, so a mode with no case below paints used blocks
    // black.
    QColor fore = Qt::black;
    std::int32_t row = 0;
    std::int32_t k = 1;
    p.setRenderHint(QPainter::Antialiasing, false);
    for (std::int32_t j = startIndex_; j <= endIndex_; ++j) {
        // k counts columns from 1: with 50 columns and a start of 0, j = 50 arrives with k = 51
        // and begins the second row.
        if (columns < k) {
            ++row;
            k = 1;
        }
        if (j < 0 || static_cast<std::size_t>(j) >= usageData_.size()) break;
        const std::int32_t c = usageData_[static_cast<std::size_t>(j)];
        // With 50 columns on 501 pixels xs is 10, so column 3 runs from 20 to 30. Rounding both
        // edges the same way makes neighbours meet without a gap.
        const QRectF box(QPointF(std::round((k - 1) * xs), std::round(row * ys)),
                         QPointF(std::round(k * xs), std::round((row + 1) * ys)));
        const auto outline = [&] {
            p.setPen(border);
            p.setBrush(Qt::NoBrush);
            p.drawRect(box.adjusted(0, 0, -1, -1));
        };
        if (c != 0) {
            switch (chartMode_) {
            case umInitialRandomColors:
            case umInitialRandomColorsGreyAbsent: {
                const std::int64_t at = static_cast<std::int64_t>(j) - startIndex_;
                if (at >= 0 && at < static_cast<std::int64_t>(randomColors_.size()))
                    fore = toQColor(randomColors_[static_cast<std::size_t>(at)]);
                break;
            }
            case umMonochromatic:
            case umMonochromaticGreyAbsent: fore = toQColor(monochromeColor_); break;
            case umHeatMap:
            case umHeatMapGreyAbsent: fore = toQColor(HeatColor(c)); break;
            default: break;
            }
            p.fillRect(box, fore);
            if (blockBorders_ && small) outline();
        } else if (small) {
            p.fillRect(box, toQColor(absentColor_));
            if (blockBorders_) outline();
        }
        ++k;
    }
}

// Undoes paintGrid's scale, so the added 0.1 and the columns counted from 1 must match it. With 50
// columns on 501 pixels, x 25 gives X 3.5 and column index 2; in the second row that is p = 2 + 50
// = 52.
std::string BlockPanel::ToolTipAt(QPoint gridPixel)
{
    try {
        if (!hasData_ || !dataSet_ || !ready_) return {};
        const std::int32_t columns = GetColumns();
        const double X = 1 + gridPixel.x() * (columns + 0.1) / std::max(1, pic_->width());
        const double Y = gridPixel.y() * (GetRows() + 0.1) / std::max(1, pic_->height());
        const std::int64_t p = static_cast<std::int64_t>(std::floor(X)) - 1 +
                               static_cast<std::int64_t>(columns) * static_cast<std::int64_t>(std::floor(Y));
        // The last row may have empty places after the final variable; they get no tooltip.
        if (p < 0 || p >= terminalCount_) return {};
        const std::int64_t at = p + startIndex_;
        if (at < 0 || at >= static_cast<std::int64_t>(usageData_.size())) return {};
        // How often the best model uses the variable under the pointer.
        const std::int32_t uses = usageData_[static_cast<std::size_t>(at)];
        const std::string label = dataSet_->GetLabel(static_cast<std::int32_t>(p));
        if (uses == 0) return label + ": not used by the best model";
        return label + ": used " + (uses == 1 ? std::string("once") : std::to_string(uses) + " times") +
               " by the best model";
    } catch (...) {
        return {};
    }
}

// ---- menu -------------------------------------------------------------------

void BlockPanel::setCheckMarks()
{
    for (int i : {0, 1, 2, 4, 5}) mnuMode_[static_cast<std::size_t>(i)]->setChecked(false);
    if (chartMode_ < 0 || chartMode_ > 5) return;
    const int scheme = chartMode_ / 2;                              // 0 heat, 1 random, 2 monochromatic
    const int absent = chartMode_ % 2 == 0 ? pmiWhite : pmiGrey;
    // The scheme number is also the number of its menu entry: mode 5 gives 5 / 2 = 2,
    // Monochromatic, and the odd remainder gives Grey for none.
    mnuMode_[static_cast<std::size_t>(scheme)]->setChecked(true);
    mnuMode_[static_cast<std::size_t>(absent)]->setChecked(true);
}

void BlockPanel::raiseMenuEvents()
{
    if (chartMode_ < 0 || chartMode_ > 5) return;
    emit SetMenuOptionItem(kSchemeIds[chartMode_]);
    emit SetMenuOptionItem(kAbsentIds[chartMode_]);
}

// The marks are rebuilt from chartMode_ each time, since setChartMode can be called without
// touching the menu. Copy and Print stay in the menu but are disabled when not allowed.
void BlockPanel::showPopup(const QPoint& globalPos)
{
    setCheckMarks();
    mnuMode_[pmiCopy]->setEnabled(ShowCopyPrint());
    mnuMode_[pmiPrint]->setEnabled(ShowCopyPrint());
    mnuMain_->popup(globalPos);
}

// fromMenu is false because no mark has been toggled beforehand and because an error is to reach
// the caller.
void BlockPanel::ToggleChartMode(std::int32_t pIndex) { choose(pIndex, false); }

void BlockPanel::choose(std::int32_t pIndex, bool fromMenu)
{
    // Menu actions toggle their own check mark before we see them; the
    // decision uses the marks as they stood.
    const bool grey = IsChecked(pmiGrey) != (fromMenu && pIndex == pmiGrey);
    const bool heat = IsChecked(pmiHeatMap) != (fromMenu && pIndex == pmiHeatMap);
    const bool mono = IsChecked(pmiMonochromatic) != (fromMenu && pIndex == pmiMonochromatic);
    std::int32_t mode = -1;
    switch (pIndex) {
    case pmiHeatMap: mode = grey ? 1 : 0; break;
    case pmiRandom: mode = grey ? 3 : 2; break;
    case pmiMonochromatic: mode = grey ? 5 : 4; break;
    // The two absent-colour entries keep the scheme; with neither heat nor monochromatic checked
    // it is the random one.
    case pmiWhite: mode = heat ? 0 : (mono ? 4 : 2); break;
    case pmiGrey: mode = heat ? 1 : (mono ? 5 : 3); break;
    default: break;
    }
    try {
        // Copy and Print leave mode at -1, so the mode stays while the marks are still put right.
        if (mode >= 0) setChartMode(mode);
        setCheckMarks();
        raiseMenuEvents();
        if (pIndex == pmiCopy) CopyPicture();
        if (pIndex == pmiPrint) PrintPicture();
    } catch (const qlm::Error&) {
        // The marks follow whatever mode setChartMode left. From the menu the error ends here,
        // since Qt does not support exceptions thrown out of a slot; a direct caller gets it
        // again.
        setCheckMarks();
        Refresh();
        if (!fromMenu) throw;
        return;
    }
    Refresh();
}

// ---- state ------------------------------------------------------------------

std::string BlockPanel::ToString() const
{
    try {
        pugi::xml_document doc;
        pugi::xml_node root = doc.append_child("BlockPanel");
        root.append_attribute("chartmode") = chartMode_;
        root.append_attribute("terminalcount") = terminalCount_;
        root.append_attribute("startindex") = startIndex_;
        root.append_attribute("endindex") = endIndex_;
        if (hasData_) {
            std::string counts;
            counts.reserve(usageData_.size() * 3);
            for (std::size_t i = 0; i < usageData_.size(); ++i) {
                if (i) counts += '\t';
                counts += std::to_string(usageData_[i]);
            }
            root.append_child(pugi::node_pcdata).set_value(counts.c_str());
        }
        return xml::text(root);
    } catch (...) {
        return {};
    }
}

void BlockPanel::FromString(const std::string& value)
{
    if (!IsTypeOf(value)) return;
    pugi::xml_document doc;
    if (!xml::parse(doc, value)) return;
    const pugi::xml_node root = doc.document_element();
    try {
        // A missing or non-integer attribute raises, and the outer handler ends the read with the
        // fields set so far.
        const auto integerAt = [&root](int position) {
            const pugi::xml_attribute a = xml::attributeAt(root, position);
            if (!a) qlm::raise(qlm::errc::SubscriptOutOfRange, "BlockPanel", "Subscript out of range");
            const auto v = numbers::toInteger(a.value());
            if (!v) qlm::raise(qlm::errc::TypeMismatch, "BlockPanel", "Type mismatch");
            return *v;
        };
        const std::int32_t mode = integerAt(0);
        try {
            setChartMode(mode);
        } catch (const qlm::Error&) {
            // No configuration yet (restored before Init): the mode is kept
            // and Init gives it its absent colour.
            chartMode_ = mode;
        }
        // Indexes from a stored text: checked before they size or index
        // anything.
        const std::int32_t count = integerAt(1);
        if (count < 0 || count > kMaxStoredCounts) return;
        terminalCount_ = count;
        const std::int32_t start = integerAt(2);
        if (start < 0 || start > kMaxStoredCounts) return;
        startIndex_ = start;
        const std::int32_t end = integerAt(3);
        // -1 is the stored end of a panel with no variables, so it is allowed.
        if (end < -1 || end >= kMaxStoredCounts) return;
        endIndex_ = end;

        // The view points into doc's memory, which lasts to the end of this method.
        const std::string_view text = root.text().get();
        if (text.empty()) return;
        // Parts are counted first, so a text with too many is left before anything is reserved.
        std::size_t parts = 1;
        for (char ch : text)
            if (ch == '\t' && ++parts > static_cast<std::size_t>(kMaxStoredCounts)) return;
        std::vector<std::int32_t> counts;
        counts.reserve(parts);
        std::size_t from = 0;
        while (true) {
            std::size_t tab = text.find('\t', from);
            if (tab == std::string_view::npos) tab = text.size();
            const auto v = numbers::toInteger(text.substr(from, tab - from));
            if (!v) return;
            counts.push_back(*v);
            if (tab == text.size()) break;
            from = tab + 1;
        }
        // The counts are replaced as a whole once each part has parsed; a bad part leaves the old
        // ones.
        usageData_ = std::move(counts);
        hasData_ = true;
        Refresh();
    } catch (...) {
        // What was set before the error stays.
    }
}

// The prefix includes the single quote, so text written with double quotes is not recognised.
bool BlockPanel::IsTypeOf(const std::string& value) const { return numbers::startsWith(value, "<BlockPanel chartmode='"); }

}  // namespace qlmtCharts
