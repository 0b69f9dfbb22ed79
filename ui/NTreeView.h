#pragma once
// A tree of labelled nodes in a native outline: one column, no header, rows
// that expand and collapse, backgrounds and cells painted by the toolkit.
// The outline lives behind NTreeViewPrivate, which the platform layer
// makes; without it a headless stand-in keeps the selection.
#include "core/Vector.h"
#include "ui/Image.h"
#include "ui/NWidget.h"

#include <any>
#include <functional>
#include <string>
#include <unordered_map>

class XmlElement;

namespace ui {
class Painter;
}

// -1 mixed, 0 unchecked, 1 checked.
using CheckBoxState = int;

// The data of one tree node.
struct NodeData
{
    int image = 0;          // index into the tree's icon table
    std::any value;         // free for the owner
    bool checkable = false; // a check box even in a tree without them
    CheckBoxState check = 0;
};

template <class T>
class TreeNode
{
public:
    TreeNode() = default;
    TreeNode(std::string label, T data, TreeNode* parent)
        : label(std::move(label)), data(std::move(data)), parent(parent)
    {
    }
    TreeNode(const TreeNode&) = delete;
    TreeNode& operator=(const TreeNode&) = delete;

    // Appends a child with the label and a copy of the data.
    TreeNode* addItem(const std::string& text, const T& d)
    {
        auto* node = new TreeNode(text, d, this);
        children.push_back(node);
        return node;
    }
    // The first child with exactly this label, or null.
    TreeNode* findChild(const std::string& text) const
    {
        for (TreeNode* c : children)
            if (c->label == text)
                return c;
        return nullptr;
    }
    // The label under the path of child names (made where missing).
    TreeNode* addPath(qv::vector<std::string>& parts, const std::string& text, const T& d)
    {
        if (parts.empty())
            return addItem(text, d);
        TreeNode* child = findChild(parts.front());
        if (!child)
            child = addItem(parts.front(), d);
        parts.erase(parts.begin());
        return child->addPath(parts, text, d);
    }
    // The position among the parent's children; -1 for the root.
    int index() const
    {
        if (!parent)
            return -1;
        for (std::size_t i = 0; i < parent->children.size(); ++i)
            if (parent->children[i] == this)
                return static_cast<int>(i);
        return -1;
    }

    std::string label;
    T data{};
    TreeNode* parent = nullptr;
    // Owned: a node's children go before it.
    qv::ptr_vector<TreeNode> children;
};

class NTreeViewPrivate : public ui::NWidgetPrivate
{
public:
    explicit NTreeViewPrivate(ui::NWidget* owner) : ui::NWidgetPrivate(owner) {}
    virtual void build(ui::Window& window) { this->window = &window; }
    virtual TreeNode<NodeData>* selectedNode() const { return m_selected; }
    virtual void selectNode(TreeNode<NodeData>* node) { m_selected = node; }
    // Repaints every row (labels and states changed).
    virtual void reloadData() {}
    // Before the nodes go: the outline drops its model.
    virtual void shutdown() {}
    // Forgets every native item and rebuilds the outline from the root.
    virtual void reloadModel() { m_selected = nullptr; }
    virtual void expandAll(bool) {}
    virtual void expandNode(TreeNode<NodeData>*, bool) {}
    virtual bool isExpanded(TreeNode<NodeData>*) const { return false; }
    // The node of the row at a point in outline coordinates, or null.
    virtual TreeNode<NodeData>* nodeAt(ui::Point) const { return nullptr; }
    virtual void setBackground(std::optional<Color>) {}
    virtual void setRowHeight(int) {}
    // Native selection changes are ignored while this is false.
    bool allowSelectionChanged = true;

    using Maker = std::function<NTreeViewPrivate*(ui::NWidget* owner)>;
    static Maker setMaker(Maker maker);
    static NTreeViewPrivate& make(ui::NWidget* owner);

private:
    TreeNode<NodeData>* m_selected = nullptr;
};

class NTreeView : public ui::NWidget
{
public:
    explicit NTreeView(ui::Window& window) : NTreeView(window, false) {}
    // triState: a check tree (a click ticks a node with its children and
    // updates its ancestors; no selection colour).
    NTreeView(ui::Window& window, bool triState);
    ~NTreeView() override;

    // The outline drops its model while its native view still exists.
    void onDestroy() override;
    void onRescale() override;
    void updateBackground() override;
    virtual void onDrawItem(ui::Painter& painter, ui::Rect rect, TreeNode<NodeData>* node);
    virtual void onItemClicked(TreeNode<NodeData>*) {}

    TreeNode<NodeData>* selectedItem() const;
    bool isItemSelected(TreeNode<NodeData>* node) const;
    void selectItem(TreeNode<NodeData>* node);
    void setSelectionMode(int mode) { m_selectionMode = mode; }
    void setSelectionColor(std::function<Color()> f) { m_selectionColor = std::move(f); }
    // updateNode for every top-level node, then a repaint of all rows.
    void updateModel();
    // After nodes were added or removed.
    void reloadModel();
    void expand();
    void collapse();
    void expandItem(TreeNode<NodeData>* node, bool children);
    TreeNode<NodeData>* itemAt(ui::Point p) const;

    // ---- Model services --------------------------------------------------
    void updateNode(TreeNode<NodeData>* node);
    void itemClicked(TreeNode<NodeData>* node);
    void drawItemBackground(ui::Painter& painter, ui::Rect rect, TreeNode<NodeData>* node);
    void checkAll(bool state);
    void selectParent();
    bool canGoUp() const;
    void selectChild(int i);
    bool canGoDown(int i) const;
    void addIcon(ui::Image::Stock stock);
    void addIcon(const std::string& name);
    // Refreshes the rows keeping the selected node selected.
    void refreshKeepingSelection();
    // The native selection changed.
    void selectionDidChange();
    bool isTriState() const { return m_triState; }
    int rowHeight() const;
    // Nodes from an XML file, or from a bracketed outline for a ".txt" path,
    // labelled by the attribute; leaves are kept only when they contain the
    // filter (any case). The outline is rebuilt.
    void loadFile(const std::string& path, const std::string& attribute, const std::string& filter);
    // The element's subtree under the parent; returns the leaves added.
    int loadXmlElement(TreeNode<NodeData>* parent, const XmlElement& element, const std::string& attribute,
                       const std::string& filter);
    NTreeViewPrivate* native() const { return static_cast<NTreeViewPrivate*>(d_func()); }

    qv::signal<> selChanged;
    // A node's check state changed since it was last reported.
    qv::signal<TreeNode<NodeData>*> checkChanged;
    // The invisible root; its children are the top-level nodes.
    TreeNode<NodeData> root;

protected:
    bool m_triState;
    qv::ptr_vector<ui::Image> m_icons;
    int m_selectionMode = 1;
    std::function<Color()> m_selectionColor;
    std::unordered_map<TreeNode<NodeData>*, int> m_reported;

private:
    void shutdownNative();
    bool m_shutDown = false;
};

// Every descendant of the node gets the state.
void Node_updateChildrenState(TreeNode<NodeData>* node, CheckBoxState state);
// Recomputes each ancestor's state from its children.
void Node_updateParentState(TreeNode<NodeData>* node);

// A tree with tri-state check boxes whose items are added by "|"-separated
// paths and addressed by the order in which they were added.
class NCheckTreeCtrl : public NTreeView
{
public:
    explicit NCheckTreeCtrl(ui::Window& window) : NTreeView(window, true) {}

    // The caller rebuilds the outline (reloadModel) after adding.
    void add(const std::string& path, const std::string& label);
    // A group in the mixed state is not checked.
    bool checked(int i) const { return m_items[static_cast<std::size_t>(i)]->data.check == 1; }
    void setChecked(int i, bool value);
    int count() const { return static_cast<int>(m_items.size()); }
    TreeNode<NodeData>* item(int i) const { return m_items[static_cast<std::size_t>(i)]; }

private:
    std::vector<TreeNode<NodeData>*> m_items;
};
