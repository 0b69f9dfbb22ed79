#pragma once
// The table of the performances of one bank of the open file; row r shows
// slot r of the bank. Besides renaming, deleting, moving, pasting, dragging
// and sorting it shows what each performance uses: the favourite mark, the
// smart-morph picture, its arpeggio and curve counts and its waveforms as
// links that jump to the waveform list. It also makes performances from
// waveforms.
#include "core/Vector.h"
#include "instrument/XS_Bank.h"
#include "instrument/XS_Perf.h"
#include "ui/Dialog.h"
#include "ui/NListView.h"

#include <span>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

class MidiDevice;
class X7_Document;
class X7_PerfClipboard;
class XS_Wave;
class XView;

namespace ui {
class ImageViewer;
}

class PatchListView : public NListView
{
public:
    // One waveform number as painted in the Waveforms cell: its left edge
    // relative to the cell, its text width and its waveform id (-1: none).
    struct LinkInfo
    {
        int x = 0;
        int width = 0;
        int waveform = -1;
    };

    PatchListView(ui::Window& window, XView* view);
    ~PatchListView() override;

    // Shows another bank (null: none); rebuilds the rows, selects row 0 and
    // reports the selection at once.
    void setBank(XS_Bank<XS_Perf>* bank);
    XS_Bank<XS_Perf>* bank() const { return m_bank; }
    // The item at a row, or null.
    XS_Perf* itemAt(int row) const { return m_bank ? m_bank->at(row) : nullptr; }
    XS_Perf* patchAt(int row) const { return itemAt(row); }
    // The item of the current row, or null.
    XS_Perf* selectedPatch() const;
    // The performances of the selected rows in row order (empty slots left
    // out), and their number.
    qv::vector<XS_Perf*> selectedPatches() const;
    int selectedPatchesCount() const;

    // ---- Commands ----------------------------------------------------------
    void deleteSelected();
    void moveSelected(int bank);
    void sendToLiveSets();
    // Position -1: the current row. Returns how many it wrote.
    int pastePerfs(X7_PerfClipboard& clipboard, int position);
    void initPatch();
    void showInfo();
    void editPatchName();
    void editPatchCategory();
    void togglePatchFavorite();
    void showMorphImage();
    // The waveform id of the link under the mouse, -1 when none.
    int waveLink() const;
    void createPerf_AWM2(const qv::vector<XS_Wave*>& waveforms);
    void createPerf_Drums(const qv::vector<XS_Wave*>& waveforms);

    // ---- The model -----------------------------------------------------------
    void onMouseMove(const MouseEvent& e) override;
    void onContextMenu(const MouseEvent& e) override;
    void onKeyDown(const KeyEvent& e) override;
    int rows() const override;
    int columns() const override { return 7; }
    std::string headerText(int column) const override;
    std::string itemText(int row, int column) const override;
    int modelColumnWidth(int column) const override;
    int dragColumn() const override { return 2; }
    // Performances of another list dropped onto a row take the slots from
    // that row on; the notice names the performances they replaced and the
    // live sets that now call up the dropped ones.
    void onDropCopy(int row, NListView* source) override;
    bool dropCopyReplacesRows() const override { return true; }
    void onDropMove(int row) override;
    void onDrawItem(ui::Painter& painter, ui::Rect rect, int row, int column) override;
    Color itemColor(int row, int column) const override;
    std::string itemTip(int row, int column) const override;
    void sortByColumn(int column, qv::SortDir dir) override;
    bool enableSort(int column) const override;
    void onItemClicked(int row, int column) override;
    void onNewModel() override;

    // The links painted last, by row.
    const std::unordered_map<int, std::vector<LinkInfo>>& links() const { return m_links; }

protected:
    XView* m_view;
    XS_Bank<XS_Perf>* m_bank = nullptr;

private:
    X7_Document* doc() const;
    MidiDevice* device() const;
    // Whether the row holds a performance.
    bool holdsPerf(int row) const;
    // Refresh, view update (when asked), modified flag, undo snapshot.
    void finishEdit(bool updateView);
    void onDoubleClicked(int row, int column);
    void onEditFinished(int row, int column, const std::string& text);
    // The mouse in table coordinates, when the pointer service can tell.
    std::optional<ui::Point> mouseInTable() const;
    void drawLinks(ui::Painter& painter, ui::Rect rect, int row, const XS_Perf& perf);

    std::unordered_map<int, std::vector<LinkInfo>> m_links;
    // The row and waveform link under the pointer at the last move
    // (-2: none seen yet).
    std::pair<int, int> m_hover{-2, -2};
};

// Shows a smart-morph picture: "Smart Morph Image", 256 x 256 UI units.
class PngDlg : public ui::Dialog
{
public:
    PngDlg(std::span<const unsigned char> png, WindowId parent);
    ~PngDlg() override;

    ui::ImageViewer* viewer() const { return m_viewer; }

private:
    ui::ImageViewer* m_viewer = nullptr;
};
