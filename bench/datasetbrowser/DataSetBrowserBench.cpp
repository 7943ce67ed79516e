// datasetbrowser_bench [--rows N] [--pages N]
//
// A data set of N rows (1,000,000 unless told) and 10 columns, parsed once
// into the in-memory data set; then, offscreen at 900 x 600:
//
//   browser    DataSetBrowser::ShowDataset (events included, none answered),
//              the first paint, and N pages (200 unless told) of Page Down,
//              each painted;
//   yardstick  a QTableView over a model that reads the same values from a
//              std::vector<double>, shown and paged the same way.
//
// Printed: the time to show (to the first paint) and per page of each, and
// the ratios browser / yardstick.
#include "DataParts/DataSetBrowser.h"
#include "TALInterfaces/DataSet.h"
#include "qlm/Component.h"

#include "../VectorTableModel.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QKeyEvent>
#include <QTableView>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
double seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

using benchtable::VectorModel;

double page(QTableView& view, int pages)
{
    const auto start = Clock::now();
    for (int p = 0; p < pages; ++p) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_PageDown, Qt::NoModifier);
        QApplication::sendEvent(&view, &press);
        view.viewport()->repaint();
    }
    return seconds(start, Clock::now()) / pages;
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
    std::string text;
    text.reserve(static_cast<std::size_t>(rows) * cols * 8);
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < cols; ++c) {
            const double v = (r % 997) * 0.5 + c;
            values[static_cast<std::size_t>(r) * cols + static_cast<std::size_t>(c)] = v;
            text += (c ? "\t" : "") + std::to_string(static_cast<long>(v * 2)) ;
        }
        text += '\n';
    }
    auto set = qlm::query<TALInterfaces::IDataSet>(qlm::createObject("TAL4DataManager.InMemorySet"));
    if (!set) {
        std::fprintf(stderr, "no in-memory data set\n");
        return 1;
    }
    set->ParseString(text, 1, false, 0, 0);

    DataParts::DataSetBrowser browser;
    browser.resize(900, 600);
    browser.show();
    QApplication::processEvents();
    auto start = Clock::now();
    browser.ShowDataset(set);
    browser.repaint();
    const double browserShow = seconds(start, Clock::now());
    browser.dgData()->setFocus();
    const double browserPage = page(*browser.dgData(), pages);

    QTableView yard;
    yard.resize(900, 600);
    yard.show();
    QApplication::processEvents();
    start = Clock::now();
    VectorModel model(values, rows, cols);
    yard.setModel(&model);
    yard.repaint();
    const double yardShow = seconds(start, Clock::now());
    yard.setFocus();
    const double yardPage = page(yard, pages);

    std::printf("rows %d, columns %d, pages %d\n", rows, cols, pages);
    std::printf("browser    show %.4f s, page %.5f s\n", browserShow, browserPage);
    std::printf("yardstick  show %.4f s, page %.5f s\n", yardShow, yardPage);
    std::printf("ratio      show %.2f, page %.2f (browser / yardstick)\n", browserShow / yardShow, browserPage / yardPage);
    return 0;
}
