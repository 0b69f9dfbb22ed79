/*
 * Mirrors a library as a tree whose nodes hold plain pointers to the library nodes they show.
 * Lookups go both ways: from a node through its stored pointer, from a library by a depth-first
 * search. Nodes are built in setLibrary, so it must run again after the library's structure
 * changes.
 */
#include "librarian/BanksTreeCtrl.h"

#include "librarian/Library.h"

#include <utility>

BanksTreeCtrl::BanksTreeCtrl(ui::Window& window) : NTreeView(window) {}

void BanksTreeCtrl::setLibrary(Library* lib)
{
    // The outline forgets the old nodes before they are deleted.
    {
        // The nodes live on in `old` until the brace closes, after reloadModel has run on the
        // emptied root.
        qv::ptr_vector<TreeNode<NodeData>> old(std::move(root.children));
        reloadModel();
    }
    m_library = lib;
    if (lib) {
        TreeNode<NodeData>* node = addLibrary(&root, lib);
        reloadModel();
        selectItem(node);
    } else {
        reloadModel();
    }
    expand();
}

Library* BanksTreeCtrl::nodeLibrary(const TreeNode<NodeData>* node)
{
    if (!node || !node->data.value.has_value())
        return nullptr;
    const auto* lib = std::any_cast<Library*>(&node->data.value);
    return lib ? *lib : nullptr;
}

namespace {

TreeNode<NodeData>* FindNode(TreeNode<NodeData>* node, const Library* lib)
{
    if (BanksTreeCtrl::nodeLibrary(node) == lib)
        return node;
    for (TreeNode<NodeData>* child : node->children)
        if (TreeNode<NodeData>* found = FindNode(child, lib))
            return found;
    return nullptr;
}

} // namespace

TreeNode<NodeData>* BanksTreeCtrl::findNode(const Library* lib) const
{
    // The root carries no library, so a null would match it and be reported as found.
    if (!lib)
        return nullptr;
    return FindNode(const_cast<TreeNode<NodeData>*>(&root), lib);
}

Library* BanksTreeCtrl::selectedLibrary() const
{
    return nodeLibrary(selectedItem());
}

bool BanksTreeCtrl::selectLibrary(const Library* lib)
{
    TreeNode<NodeData>* node = findNode(lib);
    if (!node)
        return false;
    selectItem(node);
    return true;
}

TreeNode<NodeData>* BanksTreeCtrl::addLibrary(TreeNode<NodeData>* parent, Library* lib)
{
    NodeData data;
    // Stored as exactly Library*, the type nodeLibrary's any_cast asks for; a const Library* would
    // not be recognised.
    data.value = lib;
    TreeNode<NodeData>* node = parent->addItem(lib->name, data);
    for (Library* child : lib->children)
        addLibrary(node, child);
    return node;
}
