#pragma once
// The table of the waveforms of one bank of the open instrument file, and
// every edit of waveforms that starts from it or from the main window's
// Waveform commands: rename in place, new, delete, move to another bank,
// paste, drag and drop, file drops and imports, merge, information and
// export. Rows are the bank's slots, empty ones included; without a bank the
// list shows 1024 numbered empty rows.
#include "core/NaturalSorter.h"
#include "core/Vector.h"
#include "instrument/XS_Bank.h"
#include "instrument/XS_ItemSorter.h"
#include "instrument/XS_Wave.h"
#include "ui/NListView.h"

#include <memory>
#include <string>

class X7_Document;
class XView;
template <class T>
class XS_ItemClipboard;

// The order of a waveform column: size (3), keybank count (2) or name in
// natural order (1); waveforms with data before empty slots in both
// directions; any other column keeps the order.
class WaveSorter : public XS_ItemSorter<XS_Wave>
{
public:
    WaveSorter(int column, qv::SortDir direction) : column(column), direction(direction) {}
    bool operator()(const XS_Wave& a, const XS_Wave& b) const override;

    int column;
    qv::SortDir direction;
};

class WaveListView : public NListView
{
public:
    WaveListView(ui::Window& window, XView* view);
    ~WaveListView() override;

    // ---- The table --------------------------------------------------------
    bool acceptsDrop(const ui::AnyWidget& source) const override;
    void onDropFiles(qv::vector<std::string>&& files) override;
    void onContextMenu(const MouseEvent& e) override;
    void onKeyDown(const KeyEvent& e) override;
    int rows() const override;
    int columns() const override { return 4; }
    std::string headerText(int column) const override;
    std::string itemText(int row, int column) const override;
    int modelColumnWidth(int column) const override;
    int dragColumn() const override { return 1; }
    // Waveforms of another list dropped onto a row take the slots from
    // that row on; the notice names the waveforms they replaced and the
    // performances that now play the dropped ones.
    void onDropCopy(int row, NListView* source) override;
    bool dropCopyReplacesRows() const override { return true; }
    void onDropMove(int row) override;
    Color itemColor(int row, int column) const override;
    int itemIconIndex(int) const override { return -1; }
    std::string itemTip(int row, int column) const override;
    void sortByColumn(int column, qv::SortDir direction) override;
    bool enableSort(int column) const override { return column != 0; }

    // ---- The view's and the main window's operations ----------------------
    // Shows the bank (null: none), keeps the current row (row 0 when none)
    // and reports the selection at once.
    void setBank(XS_Bank<XS_Wave>* bank);
    XS_Bank<XS_Wave>* bank() const { return m_bank; }
    // The slot at a row, or null.
    XS_Wave* itemAt(int row) const { return m_bank ? m_bank->at(row) : nullptr; }
    using NListView::itemAt;
    // The waveforms with data at the selected rows, in row order.
    qv::vector<XS_Wave*> selectedWaves() const;
    int selectedWavesCount() const;
    void showInfo();
    void newWaveform();
    void editWaveformName();
    void paste(XS_ItemClipboard<XS_Wave>& clipboard);
    void deleteSelected();
    void moveSelected(int bankNumber);
    void mergeWaveforms();
    void importWaveforms();
    void importSingleCycleWaveforms();
    void exportWaveforms();

    // Copies the waveforms into the bank from the row on (-1: the current
    // row, else 0).
    void pasteWaves(const qv::vector<XS_Wave*>& waves, int row);
    // Imports the files (folders expanded) into the bank from the position
    // on, under a progress dialog: the files are read on a worker and each
    // one's waveforms placed on the GUI thread.
    void importFiles(int startPosition, bool singleCycle, qv::vector<std::string> files);

private:
    X7_Document* document() const;
    // The position after the last slot holding data (0 when none does).
    int appendPosition() const;
    // The end of every edit: the window marked modified, an undo snapshot.
    void edited();
    // Selects count rows from first on, first current.
    void selectRange(int first, int count);
    void onDoubleClicked(int row, int column);
    void onEdited(int row, int column, const std::string& text);

protected:
    XView* m_view;
    XS_Bank<XS_Wave>* m_bank = nullptr;
    // Expires with the list: work posted by an import checks it.
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
};
