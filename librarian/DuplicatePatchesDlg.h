#pragma once
// The duplicate patches dialog: the sets of identical patches of a library,
// one check-list row per patch, every copy but the first of a set checked.
// On OK, once the user confirms, the checked patches are emptied and the
// patches that referred to a deleted bank patch are pointed at the patch of
// its set that stays. Removing the emptied rows from type groups, refreshing
// and the undo snapshot are the caller's.
#include "librarian/PatchDumpItem.h"
#include "ui/Dialog.h"
#include "ui/NListView.h"

class LibraryDoc;
namespace ui {
class Button;
class Label;
template <class T>
class NComposite;
} // namespace ui

class DuplicatePatchesListView : public NListView
{
public:
    explicit DuplicatePatchesListView(ui::Window& window);

    // Groups the collected patches into sets and reloads the list.
    void setData(const Duplicates<PatchDumpItem>& duplicates);

    int rows() const override { return static_cast<int>(items.size()); }
    int columns() const override { return 2; }
    std::string headerText(int column) const override;
    std::string itemText(int row, int column) const override;
    int modelColumnWidth(int column) const override;
    // Every second set on a shaded background.
    std::optional<Color> rowBkColor(int row) const override;
    bool isItemChecked(int row, int column) const override;
    // Flips the row's check (the native toggle reports a click, not a state).
    void setItemChecked(int row, int column, bool value) override;
    bool isColumnCheckable(int column) const override { return column == 0; }
    int itemIconIndex(int) const override { return -1; }

    DuplicateItems<PatchDumpItem> items;
};

class DuplicatePatchesDlg : public ui::Dialog
{
public:
    // The document outlives the dialog.
    explicit DuplicatePatchesDlg(LibraryDoc* document, WindowId parent = nullptr);
    ~DuplicatePatchesDlg() override;

    // Fills the list; with nothing to show says so and returns false (the
    // dialog is then not run).
    bool setData(const Duplicates<PatchDumpItem>& duplicates);
    // Checks every row but the first of each set.
    void selectAll();
    void selectNone();
    // OK with checked rows asks first; No keeps the dialog open.
    bool done(int result) override;

    DuplicatePatchesListView* list() const;

    ui::Label* status = nullptr;
    ui::NComposite<DuplicatePatchesListView>* listComposite = nullptr;
    ui::Button* selectAllButton = nullptr;
    ui::Button* selectNoneButton = nullptr;
    LibraryDoc* document = nullptr;
};
