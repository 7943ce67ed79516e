/*
 * Builds the tree of open runs from an XML template and keeps a separate list of run records.
 * RunTreeView::Init turns the document element into the root node and keeps its first two child
 * elements as shapes; Add then stamps one branch per run from them, so Init has to succeed first.
 * Nodes are found again by a text key held in their item data, and RunTreeHelper takes such keys
 * apart. TreeRunCollection looks its records up by the hash code of the run. Tree and collection
 * are not tied together: removing a node leaves the record in place, and the reverse.
 */
#include "TAL4BaseControl/navigator/RunTree.h"

#include "TAL4objs/Run.h"
#include "qlm/Error.h"

#include <QApplication>
#include <QFont>
#include <QPainter>
#include <QPixmap>
#include <QStyle>

#include <algorithm>

namespace TAL4BaseControl {

namespace {

// Each node carries its own key, tag and picture names as item data. The numbers start above
// Qt::UserRole so that they stay clear of the roles Qt itself uses.
constexpr int KeyRole = Qt::UserRole + 1;
constexpr int TagRole = Qt::UserRole + 2;
constexpr int ImageRole = Qt::UserRole + 3;
constexpr int SelectedImageRole = Qt::UserRole + 4;
constexpr int ExpandedImageRole = Qt::UserRole + 5;

// Case does not matter, but the whole text must match: "true" counts, "1" or " TRUE" does not.
bool isTrue(const std::string& text) { return QString::fromStdString(text).compare(QLatin1String("TRUE"), Qt::CaseInsensitive) == 0; }

// The nine attributes of a node element by position.
std::vector<std::string> attributesOf(pugi::xml_node element)
{
    std::vector<std::string> values;
    // Values are taken by position and the attribute names are ignored, so reordering attributes
    // in the template changes their meaning. Extra attributes after the ninth do no harm.
    for (pugi::xml_attribute a = element.first_attribute(); a; a = a.next_attribute()) values.emplace_back(a.value());
    if (values.size() < 9)
        qlm::raise(qlm::errc::SubscriptOutOfRange, "frmTree",
                   "Subscript out of range: the tree node <" + std::string(element.name()) + "> has " +
                       std::to_string(values.size()) + " of its nine attributes");
    return values;
}

std::vector<pugi::xml_node> childElements(pugi::xml_node element)
{
    std::vector<pugi::xml_node> out;
    // Comments and text between elements are skipped, so that positions in the result count
    // elements alone; Init relies on this to pick the first and second template.
    for (pugi::xml_node c = element.first_child(); c; c = c.next_sibling())
        if (c.type() == pugi::node_element) out.push_back(c);
    return out;
}

// A small round picture of one colour with a letter, for the views.
QIcon dot(const QColor& colour, QChar letter)
{
    QPixmap pixmap(16, 16);
    // A new pixmap has undefined content, so it is cleared before painting.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(colour.darker(140));
    p.setBrush(colour);
    // The edges lie on half pixels, 1.5 to 14.5, so that the one pixel outline covers whole pixels
    // and stays sharp.
    p.drawRoundedRect(QRectF(1.5, 1.5, 13, 13), 3, 3);
    QFont font = p.font();
    font.setPixelSize(10);
    font.setBold(true);
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(QRect(0, 0, 16, 16), Qt::AlignCenter, QString(letter));
    return QIcon(pixmap);
}

}  // namespace

// ---- TreeRun and its collection ----------------------------------------------

void TreeRun::Init(std::shared_ptr<TAL4objs::Run> run, TreeNode* node)
{
    run_ = std::move(run);
    node_ = node;
    lastSelected_ = node;
}

TreeRunPtr TreeRunCollection::AddNew(std::shared_ptr<TAL4objs::Run> run, TreeNode* node)
{
    auto record = std::make_shared<TreeRun>();
    record->Init(std::move(run), node);
    return Add(record);
}

// Takes a record only if it has a run whose hash code is not yet in the list. The null test must
// come first, because Exists and the other lookups call Run()->HashCode() without checking.
TreeRunPtr TreeRunCollection::Add(TreeRunPtr treeRun)
{
    if (!treeRun || !treeRun->Run()) qlm::raise(91, "TreeRunCollection", "Object variable not set");
    if (Exists(treeRun->Run()->HashCode()))
        qlm::raise(457, "TreeRunCollection", "This key is already associated with an element of this collection");
    items_.push_back(std::move(treeRun));
    return items_.back();
}

// Compares with Equals, whereas GetPrevious below compares the pointers themselves.
bool TreeRunCollection::Contains(const TreeRunPtr& treeRun) const
{
    return std::any_of(items_.begin(), items_.end(), [&](const TreeRunPtr& r) { return r->Equals(treeRun); });
}

// With records A, B, C the answer for C is B. The first record and an unknown one both give null,
// which is why the loop starts at 1.
TreeRunPtr TreeRunCollection::GetPrevious(const TreeRunPtr& treeRun) const
{
    for (std::size_t i = 1; i < items_.size(); ++i)
        if (items_[i] == treeRun) return items_[i - 1];
    return nullptr;
}

// The key is asked of the run at each lookup and not stored, so a record is found under the hash
// code its run has now.
bool TreeRunCollection::Exists(const std::string& key) const
{
    return std::any_of(items_.begin(), items_.end(), [&](const TreeRunPtr& r) { return r->Run()->HashCode() == key; });
}

// An unknown key raises an error here, while Remove passes over it silently.
TreeRunPtr TreeRunCollection::Item(const std::string& key) const
{
    for (const auto& r : items_)
        if (r->Run()->HashCode() == key) return r;
    qlm::raise(5, "TreeRunCollection", "Invalid procedure call or argument: no open run " + key);
}

void TreeRunCollection::Remove(const std::string& key)
{
    std::erase_if(items_, [&](const TreeRunPtr& r) { return r->Run()->HashCode() == key; });
}

// ---- key helpers -------------------------------------------------------------

namespace RunTreeHelper {

std::string KeyOf(const TreeNode* node) { return node ? node->data(0, KeyRole).toString().toStdString() : std::string(); }
std::string TagOf(const TreeNode* node) { return node ? node->data(0, TagRole).toString().toStdString() : std::string(); }

// The length test guards the subtraction, which would wrap around for a shorter key. "512:RUNMAIN"
// matches; its child "512:RUNMAIN:RUN" does not.
bool IsRunMainNode(const TreeNode* node)
{
    const std::string key = KeyOf(node);
    return node && key.size() >= 8 && key.compare(key.size() - 8, 8, ":RUNMAIN") == 0;
}

// Relies on the tree being three levels deep: what is neither the root nor a main node is taken
// for a direct child of a main node.
TreeNode* GetRunMainNode(TreeNode* node)
{
    if (!node || KeyOf(node) == "ROOT") return nullptr;
    if (IsRunMainNode(node)) return node;
    return node->parent();
}

// Cuts at the first colon: "512:RUNMAIN:RUN" gives "512". The root belongs to no run and gives an
// empty text.
std::string GetRunKey(const std::string& key)
{
    if (key == "ROOT") return {};
    const auto colon = key.find(':');
    return colon == std::string::npos ? key : key.substr(0, colon);
}

}  // namespace RunTreeHelper

// ---- the tree view -------------------------------------------------------------

RunTreeView::RunTreeView(QWidget* parent) : QTreeWidget(parent)
{
    setObjectName(QStringLiteral("tvTree"));
    setHeaderHidden(true);
    setColumnCount(1);
    setFont(QFont(QStringLiteral("Tahoma"), 9));
    setIconSize(QSize(16, 16));
    QStyle* style = QApplication::style();
    // The template and SetRunIcon refer to pictures by these names; a name missing here shows as
    // an empty icon.
    images_["HOME"] = style->standardIcon(QStyle::SP_DirHomeIcon);
    images_["OPEN_FOLDER"] = style->standardIcon(QStyle::SP_DirOpenIcon);
    images_["CLOSED_FOLDER"] = style->standardIcon(QStyle::SP_DirClosedIcon);
    images_["DATA"] = dot(QColor(0x2e, 0x7d, 0x32), QLatin1Char('D'));
    images_["SETTINGS"] = dot(QColor(0x55, 0x6b, 0x8d), QLatin1Char('S'));
    images_["FUNCTIONSET"] = dot(QColor(0x6a, 0x1b, 0x9a), QLatin1Char('F'));
    images_["RESULTSOFF"] = dot(QColor(0x9e, 0x9e, 0x9e), QLatin1Char('R'));
    images_["RESULTSON"] = dot(QColor(0x15, 0x65, 0xc0), QLatin1Char('R'));
    images_["RUNNING"] = dot(QColor(0xe6, 0x51, 0x00), QLatin1Char('R'));
    images_["HISTORY"] = dot(QColor(0x8d, 0x6e, 0x63), QLatin1Char('H'));
    images_["RESULTS"] = dot(QColor(0x00, 0x83, 0x8f), QLatin1Char('=')); 
    images_["CODE"] = dot(QColor(0x37, 0x47, 0x4f), QLatin1Char('M'));
    images_["SCORING"] = dot(QColor(0xad, 0x14, 0x57), QLatin1Char('$'));
}

QIcon RunTreeView::image(const std::string& key) const
{
    const auto it = images_.find(key);
    return it == images_.end() ? QIcon() : it->second;
}

std::string RunTreeView::imageKeyOf(const TreeNode* node) const
{
    return node ? node->data(0, ImageRole).toString().toStdString() : std::string();
}

// The name is stored beside the icon because a QIcon cannot be traced back to it; imageKeyOf reads
// it. Change icons through here so that the two stay in step.
void RunTreeView::setImage(TreeNode* node, const std::string& key)
{
    node->setData(0, ImageRole, QString::fromStdString(key));
    node->setIcon(0, image(key));
}

TreeNode* RunTreeView::addNode(TreeNode* parent, const std::string& key, const std::string& text,
                               const std::string& imageKey)
{
    // Tested before the node is created, so a duplicate key leaves the tree unchanged. nodeByKey
    // depends on keys being unique.
    if (nodeByKey(key)) qlm::raise(35602, "frmTree", "Key is not unique in collection: " + key);
    auto* node = parent ? new TreeNode(parent) : new TreeNode(this);
    node->setText(0, QString::fromStdString(text));
    node->setData(0, KeyRole, QString::fromStdString(key));
    setImage(node, imageKey);
    return node;
}

// Positions used here: 3 and 4 selected and expanded picture, 5 selected, 6 expanded, 7 bold, 8
// tag. Positions 0 to 2 are key, text and picture, already used by addNode. The node must be in
// the tree by now, since selecting and expanding act on the view.
void RunTreeView::applyNodeAttributes(const std::vector<std::string>& a, TreeNode* node)
{
    if (isTrue(a[5])) {
        setCurrentItem(node);
        node->setSelected(true);
    }
    if (isTrue(a[6])) node->setExpanded(true);
    if (isTrue(a[7])) {
        // One node at a time is bold, so a new bold node takes it from the previous one.
        for (TreeNode* other : allNodes()) {
            QFont f = other->font(0);
            f.setBold(false);
            other->setFont(0, f);
        }
        QFont f = node->font(0);
        f.setBold(true);
        node->setFont(0, f);
    }
    if (!a[3].empty()) node->setData(0, SelectedImageRole, QString::fromStdString(a[3]));
    if (!a[4].empty()) node->setData(0, ExpandedImageRole, QString::fromStdString(a[4]));
    node->setData(0, TagRole, QString::fromStdString(a[8]));
}

// The XML text wins when both arguments are given. False means nothing could be read, and the old
// tree is still there.
bool RunTreeView::Init(const std::string& xml, const std::string& path)
{
    if (xml.empty() && path.empty()) return false;
    auto document = std::make_shared<pugi::xml_document>();
    const pugi::xml_parse_result parsed =
        xml.empty() ? document->load_file(path.c_str(), pugi::parse_default, pugi::encoding_utf8)
                    : document->load_string(xml.c_str(), pugi::parse_default);
    if (!parsed || !document->document_element()) return false;
    const pugi::xml_node rootElement = document->document_element();
    // Read before clear(), so that a root element with too few attributes raises while the old
    // tree is still whole.
    const auto a = attributesOf(rootElement);
    clear();
    TreeNode* root = addNode(nullptr, a[0], a[1], a[2]);
    applyNodeAttributes(a, root);
    const auto templates = childElements(rootElement);
    // The templates are mere handles into the document, so it has to live as long as they do.
    document_ = std::move(document);
    runTemplate_ = templates.size() > 0 ? templates[0] : pugi::xml_node();
    timeSeriesTemplate_ = templates.size() > 1 ? templates[1] : pugi::xml_node();
    return true;
}

// The main node comes from the first template in each case; category 2 takes its children from the
// second, if there is one. Handle "512" with the template keys "RUNMAIN" and "RUN" gives
// "512:RUNMAIN" and "512:RUNMAIN:RUN". The main key returned is what SetRunIcon expects.
std::string RunTreeView::Add(const std::string& name, const std::string& windowHandle, std::int32_t category)
{
    TreeNode* rootNode = nodeByKey("ROOT");
    if (!rootNode || !runTemplate_) qlm::raise(35601, "frmTree", "Element not found: the tree has no root");
    const auto a = attributesOf(runTemplate_);
    const std::string mainKey = windowHandle + ":" + a[0];
    TreeNode* main = addNode(rootNode, mainKey, name, a[2]);
    applyNodeAttributes(a, main);
    const pugi::xml_node shape = category == 2 && timeSeriesTemplate_ ? timeSeriesTemplate_ : runTemplate_;
    for (pugi::xml_node element : childElements(shape)) {
        const auto s = attributesOf(element);
        TreeNode* sub = addNode(main, mainKey + ":" + s[0], s[1], s[2]);
        applyNodeAttributes(s, sub);
    }
    rootNode->setExpanded(true);
    return mainKey;
}

// Kind 0 is results on, 1 results off, 2 running. Other kinds and unknown runs are ignored.
void RunTreeView::SetRunIcon(std::int32_t kind, const std::string& mainKey)
{
    static const char* const kinds[] = {"RESULTSON", "RESULTSOFF", "RUNNING"};
    if (kind < 0 || kind > 2) return;
    if (TreeNode* node = nodeByKey(mainKey + ":RUN")) setImage(node, kinds[kind]);
}

void RunTreeView::Remove(const std::string& key)
{
    // Deleting an item takes it out of the widget together with its children.
    if (TreeNode* node = nodeByKey(key)) delete node;
}

void RunTreeView::RemoveNodeByTag(const std::string& tag)
{
    for (TreeNode* node : allNodes())
        if (RunTreeHelper::TagOf(node) == tag) {
            delete node;
            // The loop must end here: the list was taken beforehand and may still hold children
            // that were just deleted with their parent.
            return;
        }
}

void RunTreeView::HighlightRunNode(TreeNode* node)
{
    if (!node) return;
    for (TreeNode* other : allNodes()) {
        QFont f = other->font(0);
        f.setBold(false);
        other->setFont(0, f);
    }
    // A child node passes the highlight to its parent, so that the main node of the run is the one
    // in bold.
    TreeNode* bold = (RunTreeHelper::KeyOf(node) == "ROOT" || RunTreeHelper::IsRunMainNode(node)) ? node : node->parent();
    if (!bold) return;
    QFont f = bold->font(0);
    f.setBold(true);
    bold->setFont(0, f);
}

TreeNode* RunTreeView::nodeByKey(const std::string& key) const
{
    const QString wanted = QString::fromStdString(key);
    for (TreeNode* node : allNodes())
        if (node->data(0, KeyRole).toString() == wanted) return node;
    return nullptr;
}

std::vector<TreeNode*> RunTreeView::allNodes() const
{
    std::vector<TreeNode*> out;
    // The iterator wants a non-const tree, hence the cast. The list is a snapshot with parents
    // before their children, collapsed branches included.
    QTreeWidgetItemIterator it(const_cast<RunTreeView*>(this));
    while (*it) {
        out.push_back(*it);
        ++it;
    }
    return out;
}

}  // namespace TAL4BaseControl
