#pragma once
// The search dialog over a list: the user types part of a name and, after a
// short pause, a sortable list shows the rows of the searched list whose
// text contains it (ignoring ASCII case), with the match highlighted. A
// double click or OK ends the dialog; selectedIndex() names the chosen row of
// the searched list. The last text is remembered per dialog title.
#include "core/Timer.h"
#include "core/Vector.h"
#include "ui/Dialog.h"
#include "ui/NComposite.h"
#include "ui/EditBox.h"
#include "ui/NEdit.h"
#include "ui/NListCtrl.h"

#include <string>

class ListSearchDlg : public ui::Dialog
{
public:
    // The filtered copy of the searched list.
    class ListCtrl : public NListCtrl
    {
    public:
        // One column per shown source column (all of them for null), the last
        // one taking the remaining width. Rows whose text in the required
        // column (-1: none) is empty are never listed.
        ListCtrl(ui::Window& window, NListView* source, const qv::vector<int>* columns, int requiredColumn);
        ~ListCtrl() override;

        // Lists the source rows whose search-column text contains the filter
        // (ignoring ASCII case; every row for an empty filter), each row's
        // data being its source row; the selection is cleared.
        void loadFiltered(const std::string& filter);

        NListView* source = nullptr;
        qv::vector<int> shownColumns;
        int requiredColumn = -1;
        int searchColumn = 0;
    };

    // Without a source the dialog closes at once. An empty title is
    // "Search". The source and the columns outlive the dialog.
    ListSearchDlg(WindowId parent, std::string title, NListView* source, const qv::vector<int>* columns,
                  int requiredColumn);
    // Remembers the search text under the title.
    ~ListSearchDlg() override;

    // The source row of the selected row, or -1.
    int selectedIndex() const;
    // Reloads the list for the text (busy cursor meanwhile).
    void loadFiltered(std::string text);
    // Up, Down, Page Up and Page Down move the list's selection while the
    // text keeps the focus.
    void onKeyDown(const KeyEvent& e) override;

    ui::NEdit* edit() const { return m_edit ? m_edit->native() : nullptr; }
    ListCtrl* list() const { return m_list ? m_list->native() : nullptr; }

private:
    std::string m_title;
    ui::EditBox* m_edit = nullptr;
    ui::NComposite<ListCtrl>* m_list = nullptr;
    SingleShotTimer m_timer;
};
