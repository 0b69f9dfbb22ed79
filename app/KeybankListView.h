#pragma once
// The table of the keybanks of one waveform: row r is keybank r of the
// waveform, in the waveform's order; no rows without a waveform. It offers
// the keybank commands of the main window: information, the sample editor,
// the parameter dialog, copy and paste, delete, drag and drop, the import of
// audio files as keybanks (with the file-name analysis) and the export as
// WAV files, and the operations on the selected keybanks (trim, normalize,
// crossfade, transpose, conversion to mono, stereo invert and the key-range
// splits).
#include "app/KeybankSorter.h"
#include "core/Vector.h"
#include "instrument/XS_Clipboard.h"
#include "instrument/XS_Keybank.h"
#include "instrument/XS_Wave.h"
#include "ui/AnyWidget.h"
#include "ui/NListView.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class PanelDlg;
class X7_Document;
class XView;

namespace ui {
class Dialog;
}

// The ten header fields the parameter dialog edits; -1 is "not set".
struct KeybankParamValues
{
    int lowKey = -1;
    int highKey = -1;
    int lowVelocity = -1;
    int highVelocity = -1;
    int level = -1;
    int pan = -1;
    int root = -1;
    int mode = -1;
    int coarse = -1;
    int fine = -1;

    static KeybankParamValues of(const XS_Keybank& keybank);
    // Writes every field that is set.
    void applyTo(XS_Keybank& keybank) const;
};

class KeybankListView : public NListView
{
public:
    // The rules of splitRoots.
    enum SplitType { FromRoots = 0, ToRoots = 1, AroundRoots = 2 };

    // Main-window commands the list posts.

    KeybankListView(ui::Window& window, XView* view);
    ~KeybankListView() override;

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
    int selectedKeybanksCount() const;
    // A current keybank whose audio is not compressed.
    bool canEdit() const;
    // Selects the keybanks whose key range holds the note, the first one
    // current; clears the selection when none does.
    void selectKeybanks(int note);
    X7_Document* xdoc() const;

    // ---- Commands ------------------------------------------------------------
    void keybankInfo();
    // Opens the sample editor on the current keybank.
    void keybankEdit();
    void keybankParams();
    void paste(XS_ItemClipboard<XS_Keybank>& clipboard);
    void deleteSelected();
    void importKeybanks();
    void exportKeybanks();
    // Inserts copies of the keybanks before the row (after the last keybank
    // for a row below 0 or beyond the end) and selects them.
    void pasteKeybanks(const qv::vector<XS_Keybank*>& keybanks, int row);
    // Imports the audio files (folders expanded) as keybanks of the waveform.
    void importFiles(const qv::vector<std::string>& paths);

    // ---- Operations on the selected keybanks ----------------------------------
    void trimSelected();
    void normalizeSelected();
    void crossfadeSelected();
    void transposeSelected();
    void convertSelectedToMono();
    void invertSelected();
    void splitNormally();
    void splitFromRoots() { splitRoots(FromRoots); }
    void splitToRoots() { splitRoots(ToRoots); }
    void splitAroundRoots() { splitRoots(AroundRoots); }
    void splitRoots(int type);
    void splitOnRoots();
    void splitSlices(int firstKey);

    // ---- The table ----------------------------------------------------------------
    bool acceptsDrop(const ui::AnyWidget& source) const override;
    void onDropFiles(qv::vector<std::string>&& paths) override;
    void onContextMenu(const MouseEvent& e) override;
    void onKeyDown(const KeyEvent& e) override;
    int rows() const override;
    int columns() const override { return 11; }
    std::string headerText(int column) const override;
    std::string itemText(int row, int column) const override;
    int modelColumnWidth(int column) const override;
    void onDropCopy(int row, NListView* source) override;
    void onDropMove(int row) override;
    Color itemColor(int row, int column) const override;
    int itemIconIndex(int) const override { return -1; }
    void sortByColumn(int column, qv::SortDir dir) override;
    bool enableSort(int column) const override;

    // The colours of compressed keybanks and of left and right pans.
    static Color compressedColor();
    static Color leftPanColor();
    static Color rightPanColor();

    // The modal steps, replaceable by tests (empty members: the real ones).
    struct Interaction
    {
        // Runs a dialog modally and returns its result.
        std::function<int(ui::Dialog& dialog)> runModal;
        // The channel choice of the conversion to mono: the chosen item or "".
        std::function<std::string(const std::vector<std::string>& items)> chooseItem;
        std::function<qv::vector<std::string>(const std::string& filter)> chooseFiles;
        std::function<std::string()> chooseFolder;
        // Binds the parameter dialog's controls to the values (empty: its
        // ranges and edits found by title).
        std::function<void(PanelDlg& dialog, KeybankParamValues& values)> bindParams;
    };
    static Interaction& interaction();

protected:
    XS_Wave* m_wave = nullptr;
    XView* m_view;

private:
    int runModal(ui::Dialog& dialog);
    // Rows rebuilt (with columns when newModel), the view told, the window
    // marked modified and an undo snapshot taken.
    void finishChange(bool newModel);
    void finishEdit();
    void selectRange(int first, int count);
    WindowId windowIdOfList() const;
    // After a background import: the names dialog, the edit and the new
    // rows selected.
    void importDone(const qv::vector<XS_Keybank*>& added, const qv::vector<std::string>& addedPaths, int firstRow);
    // Expires with the list; background runs hold it weakly.
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
};
