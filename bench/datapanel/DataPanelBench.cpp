// datapanel_bench [--rows N] [--pages N]
//
// A run file whose training set has N rows (1,000,000 unless told) and 10
// columns; then, offscreen at 1100 x 760:
//
//   panel      the data panel (ctlData) on the run: N pages (200 unless
//              told) of Page Down in its grid, each step painting the grid
//              and both charts, which follow the grid's first row;
//   yardstick  a QTableView over a model that reads the same values from a
//              std::vector<double>, and two widgets that draw the first
//              chart's rows (100 from the first row in view) as QPainter
//              polylines, paged and painted the same way.
//
// Each walk starts again from the first row and is timed three times; the
// best counts. Printed: the time per page step of each and the ratio
// panel / yardstick.
#include "../BestTime.h"
#include "../VectorTableModel.h"

#include "TAL4BaseControl/shared/Services.h"
#include "TAL4BaseControl/data/ctlData.h"

#include "ChartControl/DataChart.h"
#include "CoreInterfaces/CoreInterfaces.h"
#include "RunFixture/RunFixture.h"
#include "TAL4objs/Run.h"
#include "qlm/Component.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTableView>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

using benchtable::VectorModel;

// A line of `count` values of one column from the first row, scaled to the widget.
class LineChart : public QWidget {
public:
    LineChart(const std::vector<double>& v, int cols, int column) : values_(v), cols_(cols), column_(column) {}
    int first = 0;
    int rows = 0;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), Qt::white);
        const int last = std::min(rows, first + 100);
        if (last <= first) return;
        double lo = 1e300, hi = -1e300;
        for (int r = first; r < last; ++r) {
            const double y = value(r);
            lo = std::min(lo, y);
            hi = std::max(hi, y);
        }
        points_.clear();
        const double span = hi > lo ? hi - lo : 1;
        for (int r = first; r < last; ++r)
            points_.push_back(QPointF(20 + (width() - 40.0) * (r - first) / 99.0,
                                      height() - 20 - (height() - 40.0) * (value(r) - lo) / span));
        p.setPen(QPen(Qt::blue, 1.5));
        p.drawPolyline(points_.data(), static_cast<int>(points_.size()));
    }

private:
    double value(int r) const
    {
        return values_[static_cast<std::size_t>(r) * static_cast<std::size_t>(cols_) + static_cast<std::size_t>(column_)];
    }
    const std::vector<double>& values_;
    int cols_, column_;
    std::vector<QPointF> points_;
};

void pageDown(QWidget& view)
{
    QKeyEvent press(QEvent::KeyPress, Qt::Key_PageDown, Qt::NoModifier);
    QApplication::sendEvent(&view, &press);
}

}  // namespace

int main(int argc, char** argv)
{
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    int rows = 1000000, pages = 200;
    for (int i = 1; i + 1 < argc; ++i) {
        if (!std::strcmp(argv[i], "--rows")) rows = std::atoi(argv[i + 1]);
        if (!std::strcmp(argv[i], "--pages")) pages = std::atoi(argv[i + 1]);
    }
    constexpr int cols = 10;
    std::vector<double> values(static_cast<std::size_t>(rows) * cols);
    qlm::RunFixture::Rows records(static_cast<std::size_t>(rows), std::vector<double>(cols));
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c) {
            const double v = (r % 997) * 0.5 + c;
            values[static_cast<std::size_t>(r) * cols + static_cast<std::size_t>(c)] = v;
            records[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)] = v;
        }
    QTemporaryDir dir;
    const std::string path = QDir(dir.path()).filePath(QStringLiteral("bench.evx")).toStdString();
    qlm::RunFixture f;
    f.withEvolution(0, 30, 7, 3, 9).set("data#UseTestSet", 0).addFunction(qlm::RunFixture::builtIn(0, "+", 2));
    f.trainingSet(records);
    f.write(path);
    records.clear();

    auto config = qlm::createObjectAs<CoreInterfaces::IConfigurationSettings>("CoreObjects.ConfigurationSettings");
    config->Init(QUILLMAR_APP_CONFIG);
    TAL4BaseControl::Library::setConfiguration(config);
    auto run = std::make_shared<TAL4objs::Run>();
    if (!run->Load(path, true)) {
        std::fprintf(stderr, "cannot load the run\n");
        return 1;
    }
    auto panel = std::make_shared<TAL4BaseControl::ctlData>();
    panel->Init({qlm::Variant(qlm::ObjectPtr(run)), qlm::Variant(0)});
    auto& w = *panel->panel();
    w.resize(1100, 760);
    w.show();
    {
        qlm::Variant parameters;
        qlm::ObjectPtr r = run;
        std::string text;
        panel->Restore(parameters, r, text);
    }
    QApplication::processEvents();
    w.dgData->setFocus();
    w.dgData->setCurrentIndex(w.dgData->model()->index(0, 1));
    const double panelPage = benchtime::best(3, [&] {
        w.dgData->setCurrentIndex(w.dgData->model()->index(0, 1));
        w.dgData->verticalScrollBar()->setValue(0);
        for (int p = 0; p < pages; ++p) {
            pageDown(*w.dgData);
            w.dgData->viewport()->repaint();
            w.chrtSamples[0]->repaint();
            w.chrtSamples[1]->repaint();
        }
    }) / pages;
    const int panelRow = panel->FirstRow();
    const QString tip = w.chrtSamples[0]->Chart().ToolTipText();

    QWidget yard;
    yard.resize(1100, 760);
    QTableView grid(&yard);
    grid.setGeometry(0, 0, 1100, 360);
    VectorModel model(values, rows, cols);
    grid.setModel(&model);
    grid.setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    LineChart chart0(values, cols, 0), chart1(values, cols, 9);
    chart0.setParent(&yard);
    chart1.setParent(&yard);
    chart0.setGeometry(0, 400, 540, 340);
    chart1.setGeometry(560, 400, 540, 340);
    chart0.rows = chart1.rows = rows;
    yard.show();
    QApplication::processEvents();
    grid.setFocus();
    grid.setCurrentIndex(model.index(0, 0));
    const double yardPage = benchtime::best(3, [&] {
        grid.setCurrentIndex(model.index(0, 0));
        grid.verticalScrollBar()->setValue(0);
        for (int p = 0; p < pages; ++p) {
            pageDown(grid);
            chart0.first = chart1.first = grid.verticalScrollBar()->value();
            grid.viewport()->repaint();
            chart0.repaint();
            chart1.repaint();
        }
    }) / pages;

    std::printf("rows %d, columns %d, pages %d\n", rows, cols, pages);
    std::printf("panel      page %.5f s (first row %d, chart tip \"%s\")\n", panelPage, panelRow, qPrintable(tip));
    std::printf("yardstick  page %.5f s (first row %d)\n", yardPage, grid.verticalScrollBar()->value() + 1);
    std::printf("ratio      page %.2f (panel / yardstick)\n", panelPage / yardPage);
    panel.reset();
    TAL4BaseControl::Library::reset();
    return 0;
}
