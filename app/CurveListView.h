#pragma once
// The table of the user curves of one bank of the open file; row r shows
// slot r of the bank. Columns: number, name, data size and an unnamed empty
// column.
#include "app/ArpCurveListView.h"
#include "instrument/XS_Arp.h"
#include "instrument/XS_Bank.h"

class CurveListView : public ArpCurveListView<XS_Curve>
{
public:
    CurveListView(ui::Window& window, XView* view);
    ~CurveListView() override;

    // The curves of the selected rows that hold data, in row order, and
    // their number.
    qv::vector<XS_Curve*> selectedCurves() const;
    int selectedCurvesCount() const;
    void pasteCurves(const qv::vector<XS_Curve*>& items, int position);
    // The item of the current row, or null.
    XS_Curve* selectedCurve() const { return itemAt(curSel()); }
    // The item of a row, or null (-1, no bank or out of range).
    XS_Curve* curveAt(int row) const { return itemAt(row); }
};
