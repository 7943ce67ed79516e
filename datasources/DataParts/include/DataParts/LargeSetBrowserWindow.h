#pragma once
// The large set browser in a window of its own, paired with a data tree:
// every data request of the tree (its Show command and the "Return ..."
// entries of its right-click menus) brings the window up with the rows
// asked for; clearing or removing the shown source clears it. The window
// stands over the tree's window, hides with it and goes with the tree.

#include <QPointer>
#include <QWidget>

#include <memory>

namespace DataPartsLib {
class IDataElementBuddy;
}

namespace DataParts {

class DataTree;
class LargeSetBrowser;

class LargeSetBrowserWindow : public QWidget {
    Q_OBJECT
public:
    static constexpr const char* kTitle = "Data Preview";

    // Makes the window for the tree and pairs the two (the tree becomes
    // active as the browser's partner).
    static LargeSetBrowserWindow* PairWith(DataTree& tree);
    // The tree's window, when one was paired with it.
    static LargeSetBrowserWindow* Of(const DataTree& tree);

    LargeSetBrowser* browser() const { return browser_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    static constexpr const char* kProperty = "largeSetBrowserWindow";
    explicit LargeSetBrowserWindow(DataTree& tree);
    // Shows the window over the tree's window.
    void bringUp();
    class Buddy;
    friend class Buddy;

    QPointer<QWidget> tree_;  // the tree, seen as a widget even while it goes
    LargeSetBrowser* browser_ = nullptr;
    std::shared_ptr<DataPartsLib::IDataElementBuddy> buddy_;
};

}  // namespace DataParts
