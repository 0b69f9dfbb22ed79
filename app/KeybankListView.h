#pragma once
// The table of the keybanks of one waveform: row r is keybank r of the
// waveform, in the waveform's order; no rows without a waveform.
#include "core/Vector.h"
#include "instrument/XS_Keybank.h"
#include "instrument/XS_Wave.h"
#include "ui/NListView.h"

#include <string>

class X7_Document;
class XView;

class KeybankListView : public NListView
{
public:
    KeybankListView(ui::Window& window, XView* view);

    // Shows another waveform (null: none); rebuilds the table, selects row 0
    // alone and reports the selection at once.
    void setWaveform(XS_Wave* wave);
    XS_Wave* waveform() const { return m_wave; }
    // The keybank at the current row, or null.
    XS_Keybank* selectedKeybank() const;
    // The keybank at a row, or null for a row outside the keybanks or
    // without a waveform.
    XS_Keybank* keybankAt(int row) const;
    // The keybanks of the selected rows, in ascending row order.
    qv::vector<XS_Keybank*> selectedKeybanks() const;
    // Selects the keybanks whose key range holds the note, the first one
    // current; clears the selection when none does.
    void selectKeybanks(int note);
    // Opens the sample editor on the current keybank.
    void keybankEdit();
    X7_Document* xdoc() const;

    int rows() const override;
    int columns() const override { return 2; }
    std::string headerText(int column) const override;
    std::string itemText(int row, int column) const override;

protected:
    XS_Wave* m_wave = nullptr;
    XView* m_view;
};
