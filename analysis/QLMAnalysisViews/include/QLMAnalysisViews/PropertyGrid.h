#pragma once
// The analysis window's property grid as data: categories with captions and
// typed items (caption, value text, hidden, read-only), an open flag per
// category and the selected one; and the adapter that fills its eleven
// categories with the statistics of the current model and each analysis.

#include "qlm/Object.h"
#include "qlm/Variant.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace TAL4objs {
class Model;
}

namespace QLMAnalysisViews {

class PropertyGrid {
public:
    enum class Kind { Text = 0, WholeNumber = 1, RealNumber = 5 };
    struct Item {
        std::string caption;
        Kind kind = Kind::Text;
        std::string value;
        bool hidden = false;
        bool readOnly = false;
        bool constraintEdit = false;
    };
    struct Category {
        std::string caption;
        bool open = true;
        std::vector<Item> items;
    };

    std::vector<Category>& Categories() { return categories_; }
    const std::vector<Category>& Categories() const { return categories_; }
    // Positions count from 1, as the adapter names them; -1: none selected.
    int Selected() const { return selected_; }
    void Select(int position) { selected_ = position; }

private:
    std::vector<Category> categories_;
    int selected_ = -1;
};

class PropertyGridAdapter {
public:
    void Init(PropertyGrid* pPG, qlm::ObjectPtr pRun);
    // Category caption, CR LF, then caption TAB value CR LF per item; the
    // blocks joined by CR LF.
    std::string ToString() const;
    void Reset();
    // Opens "General" and the category at pIndex + 3 and selects that one.
    void SelectCategory(std::int32_t pIndex);
    void SetModelStats(const TAL4objs::Model* pModel);
    void SetGeneralStats(const std::vector<qlm::Variant>& pStats);
    void SetDecileStats(const std::vector<qlm::Variant>& pStats);
    void SetWeightedLinearRegression(double pSlope, double pIntercept, double pRSquare);
    void SetROCStats(const std::vector<qlm::Variant>& pStats);
    void SetCutoffPointsStats(const std::vector<qlm::Variant>& pStats);
    void SetGainsStats(double pAUCGain, double pRankingQuality);
    void SetLiftStats(const std::vector<double>& pLiftStats);
    void SetLogOddsStats(double pSlope, double pIntercept, double pRSquare);
    void SetConfusionMatrixStats(const std::vector<qlm::Variant>& pStats);
    void SetROCConfusionMatrixStats(const std::vector<qlm::Variant>& pStats);
    void InvalidateModel(std::int32_t pModelId, std::int32_t pDataset);
    void SetCalculationErrors(std::int32_t pCount, std::int32_t pDataset);

    // count + " (" + percent of count / total + ")"; "--" in place of the
    // percent when the total is 0.
    static std::string CountWithPercent(double count, double total);

private:
    PropertyGrid::Category& category(int position);
    void add(int position, const char* caption, PropertyGrid::Kind kind, std::string value);
    void real(int position, const char* caption, double value);
    void whole(int position, const char* caption, double value);
    void spreads(int position, const std::vector<qlm::Variant>& d, int averageIndex);
    void rates(int position, const std::vector<qlm::Variant>& s);
    void matrix(int position, const std::vector<qlm::Variant>& s);
    void LockItems();

    PropertyGrid* grid_ = nullptr;
    qlm::ObjectPtr run_;
    std::vector<qlm::Variant> decileStats_;
    std::string logisticCutoff_;
};

}  // namespace QLMAnalysisViews
