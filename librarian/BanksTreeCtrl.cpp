#include "librarian/BanksTreeCtrl.h"

#include "librarian/Library.h"

BanksTreeCtrl::BanksTreeCtrl(ui::Window& window) : NTreeView(window) {}

void BanksTreeCtrl::setLibrary(Library* lib)
{
    m_library = lib;
}

Library* BanksTreeCtrl::nodeLibrary(const TreeNode<NodeData>* node)
{
    if (!node || !node->data.value.has_value())
        return nullptr;
    const auto* lib = std::any_cast<Library*>(&node->data.value);
    return lib ? *lib : nullptr;
}

TreeNode<NodeData>* BanksTreeCtrl::findNode(const Library*) const
{
    return nullptr;
}

Library* BanksTreeCtrl::selectedLibrary() const
{
    return nodeLibrary(selectedItem());
}

bool BanksTreeCtrl::selectLibrary(const Library*)
{
    return false;
}

TreeNode<NodeData>* BanksTreeCtrl::addLibrary(TreeNode<NodeData>*, Library*)
{
    return nullptr;
}
