#pragma once
// The navigator's tree of open runs: one root node (the start page) and one
// branch per run, a main node with the run's name and one sub node per view.
// The shape comes from the configuration: every node element carries nine
// attributes read by position (key, text, image, selected image, expanded
// image, selected, expanded, bold, tag).

#include <QIcon>
#include <QTreeWidget>

#include <pugixml.hpp>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace TAL4objs {
class Run;
}

namespace TAL4BaseControl {

using TreeNode = QTreeWidgetItem;

// The per-run record of the tree.
class TreeRun {
public:
    void Init(std::shared_ptr<TAL4objs::Run> run, TreeNode* node);
    const std::shared_ptr<TAL4objs::Run>& Run() const { return run_; }
    TreeNode* Node() const { return node_; }
    TreeNode* LastSelectedNode() const { return lastSelected_; }
    void LastSelectedNode(TreeNode* RHS) { lastSelected_ = RHS; }
    bool Equals(const std::shared_ptr<TreeRun>& other) const { return other && other->run_ == run_; }

private:
    std::shared_ptr<TAL4objs::Run> run_;
    TreeNode* node_ = nullptr;
    TreeNode* lastSelected_ = nullptr;
};

using TreeRunPtr = std::shared_ptr<TreeRun>;

// The open runs' records under their HashCode, in the order of opening.
class TreeRunCollection {
public:
    TreeRunPtr AddNew(std::shared_ptr<TAL4objs::Run> run, TreeNode* node);
    TreeRunPtr Add(TreeRunPtr treeRun);
    bool Contains(const TreeRunPtr& treeRun) const;
    // The record just before treeRun; null for the first or an unknown one.
    TreeRunPtr GetPrevious(const TreeRunPtr& treeRun) const;
    bool Exists(const std::string& key) const;
    // 5 for a key that is not there.
    TreeRunPtr Item(const std::string& key) const;
    std::int32_t Count() const { return static_cast<std::int32_t>(items_.size()); }
    void Remove(const std::string& key);
    const std::vector<TreeRunPtr>& NewEnum() const { return items_; }

private:
    std::vector<TreeRunPtr> items_;
};

namespace RunTreeHelper {
std::string KeyOf(const TreeNode* node);
std::string TagOf(const TreeNode* node);
bool IsRunMainNode(const TreeNode* node);
// Null for no node and for the root; the node itself for a main node; else its parent.
TreeNode* GetRunMainNode(TreeNode* node);
// "" for "ROOT"; the text before the first colon; the whole key without one.
std::string GetRunKey(const std::string& key);
}  // namespace RunTreeHelper

// The tree view with the configured shapes.
class RunTreeView : public QTreeWidget {
    Q_OBJECT
public:
    explicit RunTreeView(QWidget* parent = nullptr);

    // Builds the root node from the configuration's XML text (or the file at
    // path); false, and no root, when it does not parse. A node element with
    // fewer than nine attributes raises 9.
    bool Init(const std::string& xml, const std::string& path);
    // Adds a run's branch; the main node's key.
    std::string Add(const std::string& name, const std::string& windowHandle, std::int32_t category);
    // The "RUN" sub node's image: 0 results on, 1 results off, 2 running.
    void SetRunIcon(std::int32_t kind, const std::string& mainKey);
    void Remove(const std::string& key);
    void RemoveNodeByTag(const std::string& tag);
    // Exactly one node bold: the root or the main node of the node's run.
    void HighlightRunNode(TreeNode* node);

    TreeNode* nodeByKey(const std::string& key) const;
    TreeNode* root() const { return topLevelItemCount() > 0 ? topLevelItem(0) : nullptr; }
    // The images by key ("DATA", "RUNNING", ...).
    QIcon image(const std::string& key) const;
    std::string imageKeyOf(const TreeNode* node) const;
    // Nodes of the tree in display order.
    std::vector<TreeNode*> allNodes() const;

private:
    TreeNode* addNode(TreeNode* parent, const std::string& key, const std::string& text, const std::string& imageKey);
    void applyNodeAttributes(const std::vector<std::string>& attributes, TreeNode* node);
    void setImage(TreeNode* node, const std::string& key);

    std::shared_ptr<pugi::xml_document> document_;
    pugi::xml_node runTemplate_;
    pugi::xml_node timeSeriesTemplate_;
    std::map<std::string, QIcon> images_;
};

}  // namespace TAL4BaseControl
