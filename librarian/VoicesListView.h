#pragma once
// VoicesListView: the librarian window's patch list. It shows one library
// node: the patches of a patch group, one row per dump, or the child nodes
// of a folder. Columns, texts and drag data come from the node; the list
// adds dimmed empty slots, dependency colours and tips, the keys and mouse
// buttons that open, go up or send, and the editing, clipboard, sorting and
// transfer operations of the librarian.
#include "core/Signal.h"
#include "core/Vector.h"
#include "midi/MidiMessage.h"
#include "ui/NListView.h"

#include <set>
#include <string>

class Library;
class LibraryDoc;
class LibraryView;
class PatchClipboard;
class PatchDump;
struct DependencyOptions;

class VoicesListView : public NListView
{
public:
    // The options may be null (no dependency colours); neither they nor the
    // window are owned.
    VoicesListView(LibraryView& window, DependencyOptions* options);
    ~VoicesListView() override;

    // ---- Signals, for the window ------------------------------------------
    // Open the child node at this row of the folder shown (-1: none).
    qv::signal<int> navigateDownRequested;
    // Go up to the parent node.
    qv::signal<> navigateUpRequested;
    // Receive / transmit these patches; the text titles the progress.
    qv::signal<std::set<Patch>, std::string> receiveRequested;
    qv::signal<std::set<Patch>, std::string> transmitRequested;
    // A patch has reached the instrument's edit buffer.
    qv::signal<> editBufferSent;
    // Show the patch context menu (always posted).
    qv::signal<> contextMenuRequested;

    // ---- Library ---------------------------------------------------------
    // Shows the node (null: nothing): rebuilds the table, picks the
    // selection mode and drag and drop by whether the node is a leaf, and
    // makes its name column the type-ahead column.
    void setLibrary(Library* library);
    Library* library() const { return m_library; }
    LibraryView& window() const { return m_window; }
    void setDependencyOptions(DependencyOptions* options) { m_options = options; }

    LibraryDoc* libraryDocument() const;
    Library* typePatchGroup() const;
    Library* bankPatchGroup() const;
    PatchDump* patchDumpAt(int row) const;
    // The row's patch in a bank group; no patch (0xFFFFFF) elsewhere.
    Patch patchAt(int row) const;
    // Selected rows (ascending) that have a dump; empty slots only when
    // asked for.
    qv::vector<int> selectedItems(bool includeEmpty) const;
    qv::vector<PatchDump*> selectedPatchDumps(bool includeEmpty) const;
    bool validPatchSelected() const;
    bool validPatchesSelected() const;
    // Finishes an edit: the window refreshes (full: rows may have come or
    // gone), is marked modified and takes an undo snapshot.
    void contentsChanged(bool full);
    // An information box with the current patch's dump details.
    void patchInfo();
    // The open action of the current row.
    void navigateDown();
    void navigateUp();

    // ---- NWidget / NListView overrides -----------------------------------
    bool acceptsDrop(const ui::AnyWidget& source) const override;
    void onMouseDown(const MouseEvent& e) override;
    void onContextMenu(const MouseEvent& e) override;
    void onKeyDown(const KeyEvent& e) override;
    int rows() const override;
    int columns() const override;
    std::string headerText(int column) const override;
    std::string itemText(int row, int column) const override;
    int modelColumnWidth(int column) const override;
    std::string rowMimeData(int row) const override;
    void onDropCopy(int row, NListView* source) override;
    void onDropMove(int row) override;
    void onDrawItem(ui::Painter& painter, ui::Rect rect, int row, int column) override;
    Color itemColor(int row, int column) const override;
    std::optional<Color> rowBkColor(int row) const override;
    int itemIconIndex(int row) const override;
    std::string itemTip(int row, int column) const override;
    void sortByColumn(int column, qv::SortDir direction) override;
    bool enableSort(int column) const override;

    // ---- Editing ---------------------------------------------------------
    void newPatch();
    void editName();
    void editCategory();
    void editComments();
    void selectedPatchesProperties();
    void initSelectedPatches();
    void deleteSelectedPatches();
    void removeDuplicatePatches();
    // The end of an in-place edit of a name or comment cell.
    void onEditFinished(int row, int column, const std::string& text);

    // ---- Sorting, clipboard ----------------------------------------------
    void sortSelected(int column);
    void copyPatches(PatchClipboard& clipboard);
    void pastePatches(PatchClipboard& clipboard);
    bool allowSwap(PatchClipboard& clipboard);
    void swapPatches(PatchClipboard& clipboard);

    // ---- Instrument traffic and files ------------------------------------
    void transmitSelectedPatches();
    void receiveSelectedPatches();
    void receiveChildren();
    void transmitChildren();
    void sendToEditBuffer();
    void receiveFromEditBuffer();
    bool sendProgramChange(int row);
    void importFiles(const std::string& title, const std::string& filter, const std::string& model);
    bool editPatchDumps(const std::string& section);

private:
    // Return, Enter, the fifth button, a double-click outside the category
    // and comment columns.
    void openAction();
    void onDoubleClick(int row, int column);
    bool isLeaf() const;
    bool isPatchGroup() const;
    // The theme text colour for the list's background.
    Color themeTextColor() const;

    LibraryView& m_window;
    DependencyOptions* m_options = nullptr;
    Library* m_library = nullptr;
};

// The nested list of the patches that the set uses (children) or that use
// it (parents), each level two spaces deeper; a patch already listed,
// starting with the set itself, is never descended into again.
std::string PrintChildren(LibraryDoc* doc, const std::set<Patch>& patches, std::string& indent);
std::string PrintParents(LibraryDoc* doc, const std::set<Patch>& patches, std::string& indent);
