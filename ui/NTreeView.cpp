/*
 * Keeps a tree of labelled nodes, with optional check states, in step with a native view and
 * paints its items. Check states change in the nodes first; updateModel() then walks the tree,
 * reports states through checkChanged() and has the native view reload its data. Because a reload
 * can disturb the selection, the refresh paths remember the selected node, mute notifications
 * through allowSelectionChanged and select the node again. Nodes come from XML or text files or
 * from '|' separated paths, and reloadModel() is the step for a changed set of nodes, as it also
 * forgets the states reported so far.
 */
#include "ui/NTreeView.h"

#include "ui/Application.h"
#include "ui/ColorSettings.h"
#include "ui/Drawing.h"
#include "ui/Painter.h"
#include "core/Paths.h"
#include "core/StringUtils.h"
#include "core/XmlElement.h"

#include <algorithm>

namespace {
NTreeViewPrivate::Maker& maker()
{
    // A function-local static is built on first use, so a maker can be installed even while other
    // globals are still being initialised.
    static NTreeViewPrivate::Maker m;
    return m;
}

ui::Font applicationFont()
{
    const Application* app = Application::instance();
    return app ? app->font() : ui::Font();
}
} // namespace

NTreeViewPrivate::Maker NTreeViewPrivate::setMaker(Maker m)
{
    // The previous maker goes back to the caller, who can install it again later.
    Maker old = std::move(maker());
    maker() = std::move(m);
    return old;
}

NTreeViewPrivate& NTreeViewPrivate::make(ui::NWidget* owner)
{
    // With no maker installed, or one that returns null, the plain base object stands in, so the
    // caller gets a usable reference either way.
    if (maker())
        if (NTreeViewPrivate* p = maker()(owner))
            return *p;
    return *new NTreeViewPrivate(owner);
}

void Node_updateChildrenState(TreeNode<NodeData>* node, CheckBoxState state)
{
    for (TreeNode<NodeData>* c : node->children) {
        c->data.check = state;
        Node_updateChildrenState(c, state);
    }
}

// Works upwards from the node's parent. Each ancestor is derived from its direct children alone,
// which is enough because the level below has just been settled. Children 1 and 1 give 1, 1 and 0
// give -1, 0 and 0 give 0. A -1 child also makes its parent -1, so a partial state climbs to the
// top.
void Node_updateParentState(TreeNode<NodeData>* node)
{
    for (TreeNode<NodeData>* p = node->parent; p; p = p->parent) {
        bool anyChecked = false, allChecked = !p->children.empty(), anyMixed = false;
        for (TreeNode<NodeData>* c : p->children) {
            anyChecked = anyChecked || c->data.check == 1;
            allChecked = allChecked && c->data.check == 1;
            anyMixed = anyMixed || c->data.check == -1;
        }
        if (anyChecked)
            p->data.check = allChecked ? 1 : -1;
        else
            p->data.check = anyMixed ? -1 : 0;
    }
}

// The maker receives this while the base is still under construction, so it may keep the pointer
// but must not use NTreeView members yet. build() therefore waits for the constructor body.
NTreeView::NTreeView(ui::Window& window, bool triState)
    : ui::NWidget(NTreeViewPrivate::make(this)), m_triState(triState)
{
    native()->build(window);
    // The order matters: loadXmlElement() refers to these icons by index, 0 for the folder and 1
    // for the document.
    addIcon(ui::Image::Folder);
    addIcon(ui::Image::Document);
    // The selection colour depends on the focus, so a focus change has to redraw the items.
    connect(focusChanged, [this](bool) { refreshKeepingSelection(); });
    setBackgroundColor([this] { return colorSettings().controlColor(); });
}

NTreeView::~NTreeView() { shutdownNative(); }

void NTreeView::onDestroy() { shutdownNative(); }

// Once: after its window went, the native view is gone too.
void NTreeView::shutdownNative()
{
    if (m_shutDown)
        return;
    m_shutDown = true;
    // Muted before the teardown, so that a selection change raised by it returns early from
    // selectionDidChange().
    native()->allowSelectionChanged = false;
    native()->shutdown();
}

int NTreeView::rowHeight() const { return static_cast<int>(22 * scaleUIX()); }

void NTreeView::onRescale()
{
    native()->setRowHeight(rowHeight());
    refreshKeepingSelection();
}

void NTreeView::updateBackground()
{
    native()->setBackground(backgroundColorProvider() ? std::optional<Color>(backgroundColorProvider()())
                                                      : std::nullopt);
    invalidate();
}

TreeNode<NodeData>* NTreeView::selectedItem() const { return native()->selectedNode(); }
bool NTreeView::isItemSelected(TreeNode<NodeData>* node) const { return node && node == selectedItem(); }

// A null node is ignored, so this cannot be used to clear the selection.
void NTreeView::selectItem(TreeNode<NodeData>* node)
{
    if (node)
        native()->selectNode(node);
}

// Reports check states before the native view reloads. The walk starts at the root's children, so
// the root itself is not reported.
void NTreeView::updateModel()
{
    for (TreeNode<NodeData>* c : root.children)
        updateNode(c);
    native()->reloadData();
}

void NTreeView::reloadModel()
{
    // The map is keyed by node address, so entries must not outlive the nodes they describe.
    m_reported.clear();
    native()->reloadModel();
}

void NTreeView::expand() { native()->expandAll(true); }
void NTreeView::collapse() { native()->expandAll(false); }

void NTreeView::expandItem(TreeNode<NodeData>* node, bool children)
{
    if (node)
        native()->expandNode(node, children);
}

TreeNode<NodeData>* NTreeView::itemAt(ui::Point p) const { return native()->nodeAt(p); }

void NTreeView::refreshKeepingSelection()
{
    NTreeViewPrivate* d = native();
    // The earlier value is restored rather than plain true, so a refresh inside a muted section,
    // or after shutdown, leaves notifications off.
    const bool allow = d->allowSelectionChanged;
    d->allowSelectionChanged = false;
    TreeNode<NodeData>* node = selectedItem();
    updateModel();
    if (node)
        selectItem(node);
    d->allowSelectionChanged = allow;
}

void NTreeView::selectionDidChange()
{
    NTreeViewPrivate* d = native();
    if (!d->allowSelectionChanged)
        return;
    // Stays off until selChanged has run, so neither the reselection below nor a selection made by
    // a handler comes back in here.
    d->allowSelectionChanged = false;
    TreeNode<NodeData>* node = selectedItem();
    updateModel();
    if (node)
        selectItem(node);
    selChanged();
    d->allowSelectionChanged = true;
}

// Calls checkChanged() unless the node's last recorded state is nonzero and unchanged. A node
// going from 0 to 1 is reported once and then stays quiet while it remains 1. State 0 is reported
// on each pass, so checkChanged() must tolerate repeats.
void NTreeView::updateNode(TreeNode<NodeData>* node)
{
    if (node->data.checkable || m_triState) {
        const auto it = m_reported.find(node);
        const int recorded = it == m_reported.end() ? 0 : it->second;
        if (!(recorded != 0 && recorded == node->data.check))
            checkChanged(node);
        m_reported[node] = node->data.check;
    }
    for (TreeNode<NodeData>* c : node->children)
        updateNode(c);
}

void NTreeView::itemClicked(TreeNode<NodeData>* node)
{
    // A mixed node (-1) becomes checked, as an unchecked one does; only 1 turns into 0.
    node->data.check = node->data.check == 1 ? 0 : 1;
    if (m_triState) {
        // Children take the new state before the ancestors are recomputed from it.
        Node_updateChildrenState(node, node->data.check);
        Node_updateParentState(node);
    }
    updateModel();
    onItemClicked(node);
}

void NTreeView::checkAll(bool state)
{
    for (TreeNode<NodeData>* c : root.children) {
        c->data.check = state ? 1 : 0;
        // Whole subtrees get the same state, so no parent state needs recomputing.
        Node_updateChildrenState(c, state ? 1 : 0);
    }
    updateModel();
}

bool NTreeView::canGoUp() const
{
    TreeNode<NodeData>* n = selectedItem();
    // A parent with an empty label does not count as a place to go up to.
    return n && n->parent && !n->parent->label.empty();
}

void NTreeView::selectParent()
{
    if (canGoUp())
        selectItem(selectedItem()->parent);
}

bool NTreeView::canGoDown(int i) const
{
    TreeNode<NodeData>* n = selectedItem();
    return n && i >= 0 && static_cast<int>(n->children.size()) > i;
}

void NTreeView::selectChild(int i)
{
    if (canGoDown(i))
        selectItem(selectedItem()->children[static_cast<std::size_t>(i)]);
}

void NTreeView::addIcon(ui::Image::Stock stock)
{
    auto* image = new ui::Image;
    image->loadStockIcon(*this, stock, 16);
    m_icons.push_back(image);
}

void NTreeView::addIcon(const std::string& name)
{
    auto* image = new ui::Image;
    image->loadResource(name);
    m_icons.push_back(image);
}

void NTreeView::drawItemBackground(ui::Painter& painter, ui::Rect rect, TreeNode<NodeData>* node)
{
    // Tri-state trees show no selection background.
    if (m_selectionMode == 0 || m_triState || !isItemSelected(node))
        return;
    const bool focused = isFocused();
    Color c;
    if (m_selectionColor) {
        c = m_selectionColor();
        // A custom colour knows nothing of the focus, so it is drawn at half its opacity without
        // it; selectedItemColor() takes the focus as an argument.
        if (!focused)
            c.setAlphaf(c.alphaf() * 0.5f);
    } else {
        c = colorSettings().selectedItemColor(focused);
    }
    if (ChromePlatformVersion() >= 1100)
        painter.fillRoundedRect(rect, 4.2f * painter.scaleUIX(), c);
    else
        painter.fillRect(rect, c);
}

void NTreeView::onDrawItem(ui::Painter& painter, ui::Rect rect, TreeNode<NodeData>* node)
{
    const float s = scaleUIX();
    // Cuts off the part left of or above the origin: x -10 with width 100 becomes x 0 with width
    // 90.
    if (rect.x < 0) {
        rect.width = std::max(0.0f, rect.width + rect.x);
        rect.x = 0;
    }
    if (rect.y < 0) {
        rect.height = std::max(0.0f, rect.height + rect.y);
        rect.y = 0;
    }
    float offset = std::min(rect.width, 5.0f);
    // Sizes are cut to whole pixels: at scale 1.5 the box is 24 and the gap after it 7.
    const float box = static_cast<float>(static_cast<int>(16 * s));
    const Color bg = backgroundColor();
    const Color ink = colorSettings().textColorFor(bg);
    const float top = rect.y + static_cast<float>(static_cast<int>((rect.height - box) * 0.5f));
    if (node->data.checkable || m_triState) {
        const ui::Rect square{rect.x + offset, top, std::min(rect.width - offset, box), box};
        const float in = static_cast<float>(static_cast<int>(s));
        const ui::Rect inner{square.x + in, square.y + in, square.width - 2 * in, square.height - 2 * in};
        // A row too narrow for the whole box makes the square narrower than it is high, and then
        // no box is drawn.
        if (inner.width == inner.height) {
            Color frame = ink;
            frame.setAlphaf(frame.alphaf() * 0.33f);
            colorSettings().drawBox(painter, inner, bg, frame, std::nullopt, false, false, true);
            if (node->data.check == -1) {
                // The mixed mark is a centred square: an inner width of 14 gives an inset of 4 and
                // a mark 6 wide.
                const float d = static_cast<float>(static_cast<int>(0.3f * inner.width));
                painter.fillRect({inner.x + d, inner.y + d, inner.width - 2 * d, inner.height - 2 * d}, ink);
            } else if (node->data.check == 1) {
                ui::DrawCheck(painter, inner, 1.5f * painter.scaleUIX(), ink);
            }
        }
        offset += square.width;
        offset += std::min(rect.width - offset, static_cast<float>(static_cast<int>(5 * s)));
    } else if (node->data.image >= 0 && node->data.image < static_cast<int>(m_icons.size())) {
        const ui::Image* image = m_icons[static_cast<std::size_t>(node->data.image)];
        if (image->imageSize().width > 0 && image->imageSize().height > 0) {
            painter.drawImage({rect.x + offset, top, box, box}, *image, 1.0f);
            offset += box;
            offset += std::min(rect.width - offset, static_cast<float>(static_cast<int>(5 * s)));
        }
    }
    painter.setFont(applicationFont());
    painter.setColor(ink);
    painter.drawText({rect.x + offset, rect.y, std::max(rect.width - offset, 0.0f), rect.height}, node->label,
                     ui::Left);
}

// ---- Loading ------------------------------------------------------------------------

namespace {

// UTF-8 decoded without the C locale; a malformed byte becomes U+FFFD.
std::wstring wideFromUtf8(std::string_view s)
{
    // The lead byte gives the number of continuation bytes, each adding six bits: C3 A9 starts
    // with 3 and ends as E9. A bad or cut-off sequence costs one byte only, so decoding resumes at
    // the very next byte.
    std::wstring out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        int extra = c < 0x80 ? 0 : (c >> 5) == 0x6 ? 1 : (c >> 4) == 0xE ? 2 : (c >> 3) == 0x1E ? 3 : -1;
        char32_t cp = extra == 0 ? c : extra == 1 ? (c & 0x1F) : extra == 2 ? (c & 0x0F) : (c & 0x07);
        bool ok = extra >= 0 && i + static_cast<std::size_t>(extra) < s.size() + (extra == 0 ? 1 : 0);
        for (int k = 1; ok && k <= extra; ++k) {
            const auto n = static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]);
            if ((n & 0xC0) != 0x80)
                ok = false;
            else
                cp = (cp << 6) | (n & 0x3F);
        }
        if (!ok) {
            out.push_back(L'\uFFFD');
            ++i;
            continue;
        }
        out.push_back(static_cast<wchar_t>(cp));
        i += static_cast<std::size_t>(extra) + 1;
    }
    return out;
}

} // namespace

void NTreeView::loadFile(const std::string& path, const std::string& attribute, const std::string& filter)
{
    XmlDocument doc;
    if (MatchesExtensions(path, {"txt"}))
        doc.fromTextFile(path);
    else
        doc.addFile(path);
    // Without a parsed root the tree stays as it was.
    if (!doc.root)
        return;
    loadXmlElement(&root, *doc.root, attribute, filter);
    reloadModel();
}

// Adds the element's subtree below parent and returns the number of leaves added. An element
// without the attribute gets no node, and its children attach to parent instead. The filter
// applies to leaves only; labelled branches are kept whatever it says.
int NTreeView::loadXmlElement(TreeNode<NodeData>* parent, const XmlElement& element, const std::string& attribute,
                              const std::string& filter)
{
    expandItem(parent, false);
    const std::string label = element.attribute(attribute);
    const bool leaf = element.children.empty();
    TreeNode<NodeData>* node = parent;
    int count = 0;
    if (!label.empty()) {
        const bool keep =
            !leaf || filter.empty() || qv::w_ifind(wideFromUtf8(label), wideFromUtf8(filter)) >= 0;
        if (keep) {
            NodeData data;
            data.image = leaf ? 1 : 0;
            node = parent->addItem(label, data);
            if (leaf)
                count = 1;
        }
    }
    for (const XmlElement* child : element.children)
        count += loadXmlElement(node, *child, attribute, filter);
    return count;
}

// ---- NCheckTreeCtrl ---------------------------------------------------------------------

void NCheckTreeCtrl::add(const std::string& path, const std::string& label)
{
    // "A|B" gives the parts A and B, and "A||B" has an empty part between them. An empty path
    // gives no parts at all.
    qv::vector<std::string> parts;
    if (!path.empty()) {
        std::size_t start = 0;
        for (;;) {
            const std::size_t bar = path.find('|', start);
            parts.push_back(path.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
            if (bar == std::string::npos)
                break;
            start = bar + 1;
        }
    }
    // The position in m_items is the index setChecked() expects, so it follows the order of the
    // add() calls.
    m_items.push_back(root.addPath(parts, label, NodeData{}));
}

void NCheckTreeCtrl::setChecked(int i, bool value)
{
    // The index is not checked; it must belong to an item already added. Only this node and its
    // ancestors change, not its children.
    TreeNode<NodeData>* node = m_items[static_cast<std::size_t>(i)];
    node->data.check = value ? 1 : 0;
    Node_updateParentState(node);
    updateModel();
}
