#pragma once
// The table of the performances of one bank of the open file; row r shows
// slot r of the bank.
#include "instrument/XS_Bank.h"
#include "instrument/XS_Perf.h"
#include "ui/NListView.h"

#include <string>

class XView;

class PatchListView : public NListView
{
public:
    PatchListView(ui::Window& window, XView* view);

    // Shows another bank (null: none); rebuilds the rows and reports the
    // selection at once.
    void setBank(XS_Bank<XS_Perf>* bank);
    XS_Bank<XS_Perf>* bank() const { return m_bank; }
    // The item at a row, or null.
    XS_Perf* itemAt(int row) const { return m_bank ? m_bank->at(row) : nullptr; }

    int rows() const override;
    int columns() const override { return 2; }
    std::string headerText(int column) const override;
    std::string itemText(int row, int column) const override;

protected:
    XView* m_view;
    XS_Bank<XS_Perf>* m_bank = nullptr;
};
