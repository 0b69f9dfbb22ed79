#include "app/KeybankListView.h"

#include "app/XView.h"

KeybankListView::KeybankListView(ui::Window& window, XView* view) : NListView(window), m_view(view) {}

void KeybankListView::setWaveform(XS_Wave* wave)
{
    m_wave = wave;
    updateContents(true, false);
    setCurSel(0, {});
    flushSelectionChanged();
}

XS_Keybank* KeybankListView::keybankAt(int row) const
{
    if (!m_wave || row < 0 || row >= static_cast<int>(m_wave->data.keybanks.size()))
        return nullptr;
    return m_wave->data.keybanks[size_t(row)];
}

XS_Keybank* KeybankListView::selectedKeybank() const { return keybankAt(curSel()); }

qv::vector<XS_Keybank*> KeybankListView::selectedKeybanks() const
{
    qv::vector<XS_Keybank*> out;
    if (!m_wave)
        return out;
    for (int row : selectedRows())
        if (XS_Keybank* k = keybankAt(row))
            out.push_back(k);
    return out;
}

void KeybankListView::selectKeybanks(int note)
{
    if (!m_wave)
        return;
    qv::vector<int> hits;
    for (int row = 0; row < rows(); ++row) {
        const XS_Keybank* k = keybankAt(row);
        if (k->note_lo <= note && note <= k->note_hi)
            hits.push_back(row);
    }
    if (hits.empty()) {
        setCurSel(-1, {});
    } else {
        const int first = hits.front();
        hits.erase(hits.begin());
        setCurSel(first, hits);
    }
    selectionChanged();
}

void KeybankListView::keybankEdit() {}

X7_Document* KeybankListView::xdoc() const { return m_view->xdoc(); }

int KeybankListView::rows() const { return m_wave ? static_cast<int>(m_wave->data.keybanks.size()) : 0; }

std::string KeybankListView::headerText(int column) const { return column == 0 ? "No" : "Level"; }

std::string KeybankListView::itemText(int row, int column) const
{
    if (column == 0)
        return std::to_string(row + 1);
    const XS_Keybank* k = keybankAt(row);
    return k ? std::to_string(k->volume) : std::string();
}
