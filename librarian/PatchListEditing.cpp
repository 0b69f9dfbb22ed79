// The patch list's editing, sorting, clipboard and drag-and-drop operations.
#include "librarian/VoicesListView.h"

#include "librarian/PatchClipboard.h"

void VoicesListView::newPatch() {}

void VoicesListView::editName() {}

void VoicesListView::editCategory() {}

void VoicesListView::editComments() {}

void VoicesListView::selectedPatchesProperties() {}

void VoicesListView::initSelectedPatches() {}

void VoicesListView::deleteSelectedPatches() {}

void VoicesListView::removeDuplicatePatches() {}

void VoicesListView::onEditFinished(int, int, const std::string&) {}

void VoicesListView::sortByColumn(int, qv::SortDir) {}

void VoicesListView::sortSelected(int) {}

void VoicesListView::copyPatches(PatchClipboard&) {}

void VoicesListView::pastePatches(PatchClipboard&) {}

bool VoicesListView::allowSwap(PatchClipboard&)
{
    return false;
}

void VoicesListView::swapPatches(PatchClipboard&) {}

bool VoicesListView::acceptsDrop(const ui::AnyWidget&) const
{
    return false;
}

void VoicesListView::onDropMove(int) {}

void VoicesListView::onDropCopy(int, NListView*) {}
