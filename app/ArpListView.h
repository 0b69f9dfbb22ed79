#pragma once
// The table of the user arpeggios of one bank of the open file; row r shows
// slot r of the bank. Columns: number, name, category, data size and an
// unnamed empty column.
#include "app/ArpCurveListView.h"
#include "instrument/XS_Arp.h"
#include "instrument/XS_Bank.h"

class ArpListView : public ArpCurveListView<XS_Arp>
{
public:
    ArpListView(ui::Window& window, XView* view);
    ~ArpListView() override;

    // The arpeggios of the selected rows that hold data, in row order, and
    // their number.
    qv::vector<XS_Arp*> selectedArps() const;
    int selectedArpsCount() const;
    void pasteArps(const qv::vector<XS_Arp*>& items, int position);
};
