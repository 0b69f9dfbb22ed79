#pragma once
// The table of the waveforms of one bank of the open file. Row r shows slot r
// of the bank; with no bank set it shows 1024 numbered, empty rows.
#include "instrument/XS_Bank.h"
#include "instrument/XS_Wave.h"
#include "ui/NListView.h"

#include <string>

class XView;

class WaveListView : public NListView
{
public:
    WaveListView(ui::Window& window, XView* view);

    // Shows another bank (null: none); rebuilds the rows and reports the
    // selection at once.
    void setBank(XS_Bank<XS_Wave>* bank);
    XS_Bank<XS_Wave>* bank() const { return m_bank; }
    // The item at a row, or null.
    XS_Wave* itemAt(int row) const { return m_bank ? m_bank->at(row) : nullptr; }

    int rows() const override;
    int columns() const override { return 2; }
    std::string headerText(int column) const override;
    std::string itemText(int row, int column) const override;

protected:
    XView* m_view;
    XS_Bank<XS_Wave>* m_bank = nullptr;
};
