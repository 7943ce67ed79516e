#pragma once
// A grid whose cells are edited in place through a text box laid over the
// current cell. Each column has an input type that filters the keys typed
// and checks the text when editing ends (0 any text, 1 whole numbers from 0,
// 2 real numbers from 0, 3 real numbers, 4 whole numbers with a sign or an
// exponent), and a read-only flag. The host may refuse a value before it is
// committed (BeforeCommit), is told of each committed value
// (CommittedValue), can sort the texts of a column and save and restore
// every cell's text.
//
// Rows and columns count the fixed ones, as a flex grid does: row 0 and
// column 0 are the fixed header row and column (FixedRows and FixedCols, 1
// each by default), drawn grey and never edited.
//
// Commit rules: leaving the cell (another cell chosen, the grid scrolled,
// FinishEditing) commits with the host's veto; the grid getting the focus
// back from the editor (Enter, the arrow keys) commits without it. Escape
// discards the edit. Every operation that needs the column types raises
// 1034 "Invalid state." (source "JSGrid") until Cols has been set.

#include <QPointer>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <vector>

class QLineEdit;
class QTableWidget;

namespace TAL4BaseControl {

class JSGrid : public QWidget {
    Q_OBJECT
public:
    static constexpr std::int32_t kErrInvalidState = 1034;

    explicit JSGrid(QWidget* parent = nullptr);
    ~JSGrid() override;

    // Events (as the host sets them).
    std::function<void()> Click, DblClick, LeaveCell, SelChange;
    std::function<void(std::int16_t& keyAscii)> KeyPress;
    std::function<void(QString& text, bool& approved)> BeforeCommit;
    std::function<void(QString& text, std::int32_t col, std::int32_t row)> CommittedValue;

    bool isGridEnabled() const;
    void setGridEnabled(bool RHS);
    std::int32_t ColAlignment(std::int32_t index) const;
    // 4 centred, 7 right, anything else left.
    void setColAlignment(std::int32_t index, std::int32_t alignment);
    std::int32_t Cols() const;
    void setCols(std::int32_t cols);
    std::int32_t colWidth(std::int32_t index) const;  // twips
    void setColWidth(std::int32_t index, std::int32_t twips);
    std::int32_t Rows() const;
    void setRows(std::int32_t rows);
    std::int32_t FixedRows() const { return fixedRows_; }
    void setFixedRows(std::int32_t rows);
    std::int32_t FixedCols() const { return fixedCols_; }
    void setFixedCols(std::int32_t cols);
    QString Text() const;
    void setText(const QString& text);
    QString TextMatrix(std::int32_t row, std::int32_t col) const;
    void setTextMatrix(std::int32_t row, std::int32_t col, const QString& text);
    std::int32_t Row() const;
    void setRow(std::int32_t row);
    std::int32_t col() const;
    void setCol(std::int32_t col);
    // Raise 9 for a column outside 0 to Cols - 1.
    std::int32_t ColumnType(std::int32_t column) const;
    void setColumnType(std::int32_t column, std::int32_t type);
    bool ColumnReadOnly(std::int32_t column) const;
    void setColumnReadOnly(std::int32_t column, bool readOnly);
    // The editor while it is shown, else null.
    QLineEdit* ActiveCell() const;

    void ClearColumn(std::int32_t column, bool preserveFixed);
    // The non-empty texts of the column in ascending text order at its top;
    // the other columns do not move.
    void Sort(std::int32_t column, bool sortFixed);
    void FinishEditing();
    void SaveState();
    // Puts the saved texts back where the grid and the copy overlap; cells
    // the grid gained since SaveState become empty.
    void Revert();
    // Opens the editor on the current cell; a printable key the column
    // accepts becomes its text, any other key keeps the cell's text.
    void GridEdit(std::int16_t& keyAscii);

    // The text the editor holds was typed or pasted since it opened on the
    // cell; false while it holds the cell's own text (clicked through).
    bool CellEdited() const { return edited_; }

    QTableWidget* grid() const { return grid_; }
    QLineEdit* editor() const { return editor_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void requireState() const;
    void requireColumn(std::int32_t column) const;
    bool editable(std::int32_t column) const;
    bool keyAccepted(std::int32_t column, std::int16_t key) const;
    void commit(bool withVeto, std::int32_t row, std::int32_t col);
    void checkEditorText();
    void styleFixed();
    void raise(const std::function<void()>& event) const;
    void editorKeyDown(int key);

    QTableWidget* grid_ = nullptr;
    QLineEdit* editor_ = nullptr;
    std::vector<std::int32_t> columnTypes_;
    std::vector<bool> columnReadOnly_;
    int gridState_ = 1;
    bool suppressEvents_ = false;
    bool committing_ = false;
    bool edited_ = false;
    std::int32_t fixedRows_ = 1;
    std::int32_t fixedCols_ = 1;
    std::vector<std::vector<QString>> savedCells_;
    bool hasSavedState_ = false;
    QMetaObject::Connection focusWatch_;
};

}  // namespace TAL4BaseControl
