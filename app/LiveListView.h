#pragma once
// The table of the live sets of one bank of the open file; row r shows
// slot r of the bank. Without a bank it has no rows.
#include "instrument/XS_Bank.h"
#include "instrument/XS_Live.h"
#include "ui/NListView.h"

#include <string>

class XView;

class LiveListView : public NListView
{
public:
    LiveListView(ui::Window& window, XView* view);

    // Shows another bank (null: none); rebuilds the rows and reports the
    // selection at once.
    void setBank(XS_Bank<XS_Live>* bank);
    XS_Bank<XS_Live>* bank() const { return m_bank; }
    // The item at a row, or null.
    XS_Live* itemAt(int row) const { return m_bank ? m_bank->at(row) : nullptr; }

    int rows() const override;
    int columns() const override { return 2; }
    std::string headerText(int column) const override;
    std::string itemText(int row, int column) const override;

protected:
    XView* m_view;
    XS_Bank<XS_Live>* m_bank = nullptr;
};
