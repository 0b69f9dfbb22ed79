#pragma once
// LiveDlg: the modal dialog in which the pages and slots of one live set are
// edited, the page list and the slot list side by side. It works on the
// live-set data it is given (a copy that its caller writes back on OK) and
// never touches the document.
#include "app/PageListView.h"
#include "app/SlotListView.h"
#include "instrument/XS_DLST.h"
#include "ui/Dialog.h"
#include "ui/NComposite.h"

#include <functional>
#include <string>

class XView;

class LiveDlg : public ui::Dialog
{
public:
    LiveDlg(int row, XS_DLST* data, XView* view, WindowId parent);
    ~LiveDlg() override;

    void draw(ui::Painter& painter, ui::Rect rect) override;
    // Runs the dialog modally: 1 for OK, 2 for Cancel.
    int run();
    // Called with every dialog that run() starts, before its loop (tests);
    // returns the previous function.
    static std::function<void(LiveDlg&)> SetOpened(std::function<void(LiveDlg&)> opened);

    PageListView* pageList() const { return m_pages->native(); }
    SlotListView* slotList() const { return m_slots->native(); }
    ui::NComposite<PageListView>* pageHost() const { return m_pages; }
    ui::NComposite<SlotListView>* slotHost() const { return m_slots; }

    // "Live Set %d" of row + 1, with " - %s" of the name when it has one.
    static std::string Title(int row, const XS_DLST& data);

private:
    XView* m_view;
    ui::NComposite<PageListView>* m_pages = nullptr;
    ui::NComposite<SlotListView>* m_slots = nullptr;
};
