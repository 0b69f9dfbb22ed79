/*
 * Gives the arpeggio version of the shared list its own method names; each forwards to the
 * template, and pasteArps drops the written count.
 */
#include "app/ArpListView.h"

ArpListView::ArpListView(ui::Window& window, XView* view) : ArpCurveListView<XS_Arp>(window, view) {}

ArpListView::~ArpListView() = default;

qv::vector<XS_Arp*> ArpListView::selectedArps() const { return selectedItems(); }

int ArpListView::selectedArpsCount() const { return selectedItemsCount(); }

void ArpListView::pasteArps(const qv::vector<XS_Arp*>& items, int position) { pasteItems(items, position); }
