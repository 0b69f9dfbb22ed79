// Banks and patches to and from the instrument, its edit buffer and program
// change, patch file import and panel editing of patches.
#include "librarian/LibraryView.h"
#include "librarian/VoicesListView.h"

#include "midi/DeviceBank.h"

void LibraryView::receiveAll(const BankSet&) {}

void LibraryView::receivePatches(const std::set<Patch>&, const std::string&) {}

void LibraryView::transmitAll(const BankSet&) {}

void LibraryView::transmitPatches(const std::set<Patch>&, const std::string&) {}

void VoicesListView::transmitSelectedPatches() {}

void VoicesListView::receiveSelectedPatches() {}

void VoicesListView::receiveChildren() {}

void VoicesListView::transmitChildren() {}

void VoicesListView::sendToEditBuffer() {}

void VoicesListView::receiveFromEditBuffer() {}

bool VoicesListView::sendProgramChange(int)
{
    return false;
}

void VoicesListView::importFiles(const std::string&, const std::string&, const std::string&) {}

bool VoicesListView::editPatchDumps(const std::string&)
{
    return false;
}
