#pragma once
// BanksTreeCtrl: the librarian window's tree of library folders and patch
// groups. Every node carries the Library node it stands for and is labelled
// with its name; the tree refers to the library without owning it.
#include "ui/NTreeView.h"

class Library;

class BanksTreeCtrl : public NTreeView
{
public:
    explicit BanksTreeCtrl(ui::Window& window);

    // Rebuilds every node from the library (null: an empty tree), selects
    // the library's own node and expands all.
    void setLibrary(Library* lib);
    Library* library() const { return m_library; }

    // The library a node stands for; null for the invisible root or null.
    static Library* nodeLibrary(const TreeNode<NodeData>* node);
    // The node that stands for the library, or null.
    TreeNode<NodeData>* findNode(const Library* lib) const;
    // The library of the selected node, or null.
    Library* selectedLibrary() const;
    // Selects the node of the library (nothing when it has none); false
    // when there is none.
    bool selectLibrary(const Library* lib);

private:
    // A node for the library under the parent, then its children in their
    // stored order; returns the new node.
    TreeNode<NodeData>* addLibrary(TreeNode<NodeData>* parent, Library* lib);

    Library* m_library = nullptr;
};
