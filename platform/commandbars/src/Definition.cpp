// Reading the bar-definition file: the whole file is read and checked into
// plain descriptions first, and only then are the bars replaced, so that a
// bad file leaves the bars as they were.

#include "CommandBars/CommandBars.h"

#include "qlm/NumberForm.h"

#include <QApplication>
#include <QFileInfo>
#include <QKeySequence>
#include <QMainWindow>
#include <QMetaEnum>
#include <QStyle>
#include <QToolBar>

#include <pugixml.hpp>

#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>
#include <string_view>

namespace CommandBars {

namespace detail {

// One button or popup as read from the file, before a live control exists. The defaults are the
// values used when an attribute is absent.
struct ControlDef {
    ControlType type = ControlType::Button;
    std::int32_t id = 0;
    // Matters for popups only: the id of the nested bar, equal to the control's id unless the file
    // gives another.
    std::int32_t barId = 0;
    std::int32_t iconId = 0;
    QString caption, tooltip, description, category, parameter, shortcut;
    bool beginGroup = false, enabled = true, visible = true;
    // Three states: without the attribute the button stays a plain one, while false makes it
    // checkable but unmarked, because setChecked() turns the action into a checkable one either
    // way.
    std::optional<bool> checked;
    std::vector<ControlDef> children;
};

// One top-level bar. The area has an effect for toolbars only, and the controls stand in file
// order.
struct BarDef {
    BarKind kind = BarKind::ToolBar;
    std::int32_t id = 0;
    QString title;
    bool visible = true;
    Qt::ToolBarArea area = Qt::TopToolBarArea;
    std::vector<ControlDef> controls;
};

// The complete result of a successful read, handed to replaceBars() in one piece; icons are keyed
// by the number that controls refer to.
struct Definition {
    std::map<std::int32_t, QIcon> icons;
    std::vector<BarDef> bars;
};

}  // namespace detail

namespace {

using detail::BarDef;
using detail::ControlDef;
using detail::Definition;

const char* const kSource = "CommandBars.LoadDesignerBars";

bool isKeySequence(const QString& text)
{
    // Parsing reports no error of its own, so the result is inspected: text without keys gives an
    // empty sequence, and an unreadable part gives an unknown key. In "Ctrl+K, Ctrl+C" both chords
    // are checked.
    const QKeySequence keys = QKeySequence::fromString(text, QKeySequence::PortableText);
    if (keys.isEmpty()) return false;
    for (int i = 0; i < keys.count(); ++i)
        if (keys[i].key() == Qt::Key_unknown || keys[i].key() == Qt::Key(0)) return false;
    return true;
}

// Walks the XML tree from read() downwards and copies what it finds into a Definition. The first
// mistake throws through fail(), so a half-filled result never gets out. text_ is only a view: the
// string passed in must outlive the reader, which both callers ensure by finishing read() within
// one expression.
class Reader {
public:
    Reader(std::string name, std::string_view text, std::string baseFolder)
        : name_(std::move(name)), text_(text), base_(std::move(baseFolder))
    {
    }

    Definition read()
    {
        pugi::xml_document doc;
        // Plain parsing: no document type, no entities beyond the five XML ones.
        const auto result = doc.load_buffer(text_.data(), text_.size(), pugi::parse_default, pugi::encoding_utf8);
        if (!result) fail(static_cast<std::size_t>(result.offset), result.description());
        const pugi::xml_node root = doc.document_element();
        if (std::string_view(root.name()) != "commandbars")
            fail(root, "the root element must be <commandbars>, not <" + std::string(root.name()) + ">");
        checkAttributes(root, {});
        Definition def;
        bool iconsSeen = false;
        for (pugi::xml_node node : root.children()) {
            // Text between the elements is passed over without an error; only elements are checked
            // by name.
            if (node.type() != pugi::node_element) continue;
            const std::string_view name = node.name();
            if (name == "icons") {
                if (iconsSeen) fail(node, "<icons> stands more than once");
                if (!def.bars.empty()) fail(node, "<icons> must come before the bars");
                iconsSeen = true;
                readIcons(node, def);
            } else if (name == "menubar" || name == "toolbar") {
                def.bars.push_back(readBar(node, name == "menubar" ? BarKind::MenuBar : BarKind::ToolBar));
                // The size is tested after the bar was added, so one condition covers both cases:
                // a menu bar after a toolbar and a second menu bar each find at least two bars.
                if (def.bars.back().kind == BarKind::MenuBar && def.bars.size() > 1)
                    fail(node, "the menu bar must be the first bar, and there is only one");
            } else {
                fail(node, "unknown element <" + std::string(name) + ">");
            }
        }
        // Compares the top-level bars only, not the bar ids of popups. Two bars are involved, so
        // the message is given offset 0 and names no line.
        std::set<std::int32_t> barIds;
        for (const auto& bar : def.bars)
            if (!barIds.insert(bar.id).second) fail(0, "two bars have the id " + std::to_string(bar.id));
        return def;
    }

private:
    [[noreturn]] void fail(std::size_t offset, const std::string& what) const
    {
        std::size_t line = 1;
        for (std::size_t i = 0; i < offset && i < text_.size(); ++i)
            if (text_[i] == '\n') ++line;
        qlm::raise(errc::BadDefinition, kSource,
                   name_ + (offset ? ": line " + std::to_string(line) : std::string()) + ": " + what);
    }

    [[noreturn]] void fail(const pugi::xml_node& node, const std::string& what) const
    {
        // pugixml returns a negative offset when it has no position for the node; that becomes 0,
        // the value for an unknown place.
        fail(static_cast<std::size_t>(node.offset_debug() < 0 ? 0 : node.offset_debug()), what);
    }

    // An attribute outside the list is an error, so a misspelt name is reported and not silently
    // ignored. An empty list permits no attributes.
    void checkAttributes(const pugi::xml_node& node, std::initializer_list<std::string_view> allowed) const
    {
        for (pugi::xml_attribute attr : node.attributes()) {
            bool known = false;
            for (auto a : allowed) known = known || a == attr.name();
            if (!known) fail(node, "unknown attribute " + std::string(attr.name()) + " on <" + node.name() + ">");
        }
    }

    std::int32_t number(const pugi::xml_node& node, const char* attr, std::optional<std::int32_t> fallback) const
    {
        const pugi::xml_attribute a = node.attribute(attr);
        if (!a) {
            // An empty fallback marks the attribute as required. The fallback serves only a
            // missing attribute; one that is present but unreadable is still an error.
            if (!fallback) fail(node, std::string("<") + node.name() + "> needs the attribute " + attr);
            return *fallback;
        }
        const auto value = qlm::number::parseInteger(a.value());
        // The range is checked before the cast, so 2147483648 is refused and does not wrap to a
        // negative id.
        if (!value || *value < INT32_MIN || *value > INT32_MAX)
            fail(node, std::string(attr) + "=\"" + a.value() + "\" is not a whole number");
        return static_cast<std::int32_t>(*value);
    }

    bool boolean(const pugi::xml_node& node, const char* attr, bool fallback) const
    {
        const pugi::xml_attribute a = node.attribute(attr);
        if (!a) return fallback;
        // The spelling is exact: "True" or "yes" is an error, not a silent fallback.
        const std::string_view v = a.value();
        if (v == "true" || v == "1") return true;
        if (v == "false" || v == "0") return false;
        fail(node, std::string(attr) + "=\"" + a.value() + "\" is not true or false");
    }

    static QString text(const pugi::xml_node& node, const char* attr)
    {
        // A missing attribute reads as an empty string, so callers that must tell missing from
        // empty test for the attribute themselves.
        return QString::fromUtf8(node.attribute(attr).value());
    }

    void readIcons(const pugi::xml_node& icons, Definition& def) const
    {
        checkAttributes(icons, {});
        // Lets the file name a standard icon by its Qt enumerator, such as SP_DialogSaveButton,
        // without a table of names here.
        const QMetaEnum pixmaps = QMetaEnum::fromType<QStyle::StandardPixmap>();
        for (pugi::xml_node node : icons.children()) {
            if (node.type() != pugi::node_element) continue;
            if (std::string_view(node.name()) != "icon") fail(node, "unknown element <" + std::string(node.name()) + "> in <icons>");
            checkAttributes(node, {"id", "theme", "file", "standard"});
            const std::int32_t id = number(node, "id", std::nullopt);
            const bool hasFile = node.attribute("file"), hasStandard = node.attribute("standard");
            const bool hasTheme = node.attribute("theme");
            // The theme may be combined with either of the others, which then serves as its
            // fallback; file and standard exclude each other because only one fallback can be
            // used.
            if (hasFile && hasStandard) fail(node, "an <icon> has file or standard, not both");
            if (!hasFile && !hasStandard && !hasTheme) fail(node, "an <icon> needs theme, file or standard");
            QIcon icon;
            if (hasStandard) {
                bool ok = false;
                const int value = pixmaps.keyToValue(node.attribute("standard").value(), &ok);
                if (!ok) fail(node, std::string("unknown standard icon ") + node.attribute("standard").value());
                icon = QApplication::style()->standardIcon(static_cast<QStyle::StandardPixmap>(value));
            } else if (hasFile) {
                std::filesystem::path file = std::filesystem::u8path(node.attribute("file").value());
                // With the base folder /opt/app, icons/open.png becomes /opt/app/icons/open.png.
                // With an empty base the path stays relative to the working directory.
                if (file.is_relative() && !base_.empty()) file = std::filesystem::u8path(base_) / file;
                // QIcon raises no error for a missing file, so its presence is tested before the
                // icon is made.
                if (!std::filesystem::is_regular_file(file)) fail(node, "the icon file " + file.string() + " is not there");
                icon = QIcon(QString::fromStdString(file.string()));
                if (icon.isNull())
                    fail(node, "the icon file " + file.string() + " is not a picture");
            }
            // Comes after the file and standard branches because their icon is passed on as the
            // fallback. With a theme name alone and no match in the theme, the icon stays empty
            // and no error is raised.
            if (hasTheme) {
                const std::string_view name = node.attribute("theme").value();
                if (name.empty() || name.find('/') != std::string_view::npos)
                    fail(node, "theme=\"" + std::string(name) + "\" is not an icon name");
                // The desktop's icon theme first; the file or standard icon
                // where the theme has none of that name.
                icon = QIcon::fromTheme(QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())), icon);
            }
            // emplace() does not overwrite, so a repeated id is noticed here and the definition is
            // refused.
            if (!def.icons.emplace(id, icon).second) fail(node, "two icons have the id " + std::to_string(id));
        }
    }

    BarDef readBar(const pugi::xml_node& node, BarKind kind) const
    {
        BarDef bar;
        bar.kind = kind;
        if (kind == BarKind::MenuBar)
            checkAttributes(node, {"id", "title", "visible"});
        else
            checkAttributes(node, {"id", "title", "visible", "area"});
        bar.id = number(node, "id", std::nullopt);
        bar.title = text(node, "title");
        bar.visible = boolean(node, "visible", true);
        // A menu bar cannot get this far with an area, since its attribute list above does not
        // include one.
        if (const pugi::xml_attribute area = node.attribute("area")) {
            const std::string_view v = area.value();
            if (v == "top") bar.area = Qt::TopToolBarArea;
            else if (v == "bottom") bar.area = Qt::BottomToolBarArea;
            else if (v == "left") bar.area = Qt::LeftToolBarArea;
            else if (v == "right") bar.area = Qt::RightToolBarArea;
            else fail(node, "area=\"" + std::string(v) + "\" is not top, bottom, left or right");
        }
        bar.controls = readControls(node);
        return bar;
    }

    // Calls itself for the contents of a popup, so menus may nest as deeply as the file has them.
    std::vector<ControlDef> readControls(const pugi::xml_node& parent) const
    {
        std::vector<ControlDef> controls;
        for (pugi::xml_node node : parent.children()) {
            if (node.type() != pugi::node_element) continue;
            const std::string_view name = node.name();
            ControlDef c;
            if (name == "button") {
                checkAttributes(node, {"id", "caption", "tooltip", "description", "icon", "shortcut", "begingroup",
                                       "enabled", "visible", "checked", "category", "parameter"});
            } else if (name == "popup") {
                c.type = ControlType::Popup;
                checkAttributes(node, {"id", "bar", "caption", "tooltip", "description", "icon", "begingroup",
                                       "enabled", "visible", "category", "parameter"});
            } else {
                fail(node, "unknown element <" + std::string(name) + "> in <" + parent.name() + ">");
            }
            c.id = number(node, "id", std::nullopt);
            // A popup with id 20 and bar 35 keeps both numbers; without bar both are 20. A button
            // always ends up with its own id, as the attribute is refused for it above.
            c.barId = number(node, "bar", c.id);
            c.iconId = number(node, "icon", 0);
            c.caption = text(node, "caption");
            c.tooltip = text(node, "tooltip");
            c.description = text(node, "description");
            c.category = text(node, "category");
            c.parameter = text(node, "parameter");
            c.shortcut = text(node, "shortcut");
            // An empty shortcut means none and is not checked. Popups have no shortcut attribute,
            // so theirs is always empty.
            if (!c.shortcut.isEmpty() && !isKeySequence(c.shortcut))
                fail(node, "shortcut=\"" + c.shortcut.toStdString() + "\" is not a key sequence");
            c.beginGroup = boolean(node, "begingroup", false);
            c.enabled = boolean(node, "enabled", true);
            c.visible = boolean(node, "visible", true);
            // Tests for presence first, because the fallback value alone could not tell a missing
            // attribute from one that says false.
            if (node.attribute("checked")) c.checked = boolean(node, "checked", false);
            if (c.type == ControlType::Popup) c.children = readControls(node);
            controls.push_back(std::move(c));
        }
        return controls;
    }

    std::string name_;
    std::string_view text_;
    std::string base_;
};

// Turns the checked descriptions into live controls, bar by bar and downwards through the popups.
// The icons must already be in the manager, since a control looks up its picture as it is created.
void build(Controls& controls, const std::vector<ControlDef>& defs)
{
    for (const ControlDef& def : defs) {
        Control& c = controls.add(def.type, def.id, def.caption);
        // add() has created the nested bar with the control's id, so a different bar id can only
        // be set afterwards.
        if (def.type == ControlType::Popup && def.barId != def.id) {
            c.commandBar()->setId(def.barId);  // the popup's bar keeps the id the file gives it
        }
        c.setTooltipText(def.tooltip);
        c.setDescriptionText(def.description);
        c.setIconId(def.iconId);
        c.setCategory(def.category);
        c.setParameter(def.parameter);
        if (!def.shortcut.isEmpty())
            c.action()->setShortcut(QKeySequence::fromString(def.shortcut, QKeySequence::PortableText));
        c.setBeginGroup(def.beginGroup);
        c.setEnabled(def.enabled);
        c.setVisible(def.visible);
        if (def.checked) c.setChecked(*def.checked);
        // The popup's bar exists as soon as add() returns, so its children can be added through
        // the same function.
        if (def.type == ControlType::Popup) build(c.commandBar()->controls(), def.children);
    }
}

}  // namespace

void CommandBarsManager::loadDesignerBars(const std::string& path)
{
    // The path is taken as UTF-8 whatever the system's own encoding is, and binary mode keeps the
    // bytes as they are in the file.
    std::ifstream in(std::filesystem::u8path(path), std::ios::binary);
    if (!in) qlm::raise(errc::DefinitionNotFound, kSource, "The bar-definition file " + path + " cannot be read");
    std::ostringstream content;
    content << in.rdbuf();
    const std::string text = content.str();
    // The folder of the definition file is the base for relative icon paths, so a definition and
    // its pictures can be moved together.
    replaceBars(Reader(path, text, std::filesystem::u8path(path).parent_path().string()).read());
}

void CommandBarsManager::loadDesignerBarsFromText(const std::string& xml, const std::string& baseFolder)
{
    // There is no file to name, so error messages start with this label in place of a path.
    replaceBars(Reader("bar definition", xml, baseFolder).read());
}

void CommandBarsManager::replaceBars(const detail::Definition& def)
{
    // Destroys the old controls together with their bars: pointers and references to them end
    // here, and menu groups drop their entries as the controls go.
    clearBars();
    // Replaces the whole table, including icons added with setIcon(), and does so before the first
    // control is built because controls fetch their icon on creation.
    icons_ = def.icons;
    for (const detail::BarDef& barDef : def.bars) {
        bars_.push_back(std::unique_ptr<CommandBar>(new CommandBar(*this, barDef.kind, barDef.id, barDef.title, nullptr)));
        CommandBar& bar = *bars_.back();
        // The bar's constructor has docked the toolbar at the top; adding it a second time moves
        // it to the side the file asks for.
        if (auto* toolBar = qobject_cast<QToolBar*>(bar.widget())) window_->addToolBar(barDef.area, toolBar);
        build(bar.controls(), barDef.controls);
        if (!barDef.visible) bar.setVisible(false);
    }
}

}  // namespace CommandBars
