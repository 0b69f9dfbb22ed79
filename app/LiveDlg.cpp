/*
 * Builds the live-set dialog around two lists and keeps them in step through signals. Choosing a
 * page hands that page to the slot list, and a change in either list refreshes the other. The
 * caller constructs the dialog on its own data and then calls run(), which offers the dialog to
 * the installed hook before the modal loop starts.
 */
#include "app/LiveDlg.h"

#include "app/XView.h"
#include "core/Formatter.h"
#include "ui/ColorSettings.h"
#include "ui/Layout.h"

namespace {
std::function<void(LiveDlg&)>& openedHook()
{
    static std::function<void(LiveDlg&)> hook;
    return hook;
}
} // namespace

std::function<void(LiveDlg&)> LiveDlg::SetOpened(std::function<void(LiveDlg&)> opened)
{
    // The old function is taken out before the new one goes in. A moved-from std::function has an
    // unspecified value, which the next assignment replaces.
    std::function<void(LiveDlg&)> old = std::move(openedHook());
    openedHook() = std::move(opened);
    return old;
}

int LiveDlg::run()
{
    if (const auto& hook = openedHook())
        hook(*this);
    return doModal();
}

std::string LiveDlg::Title(int row, const XS_DLST& data)
{
    // Rows count from 0: row 0 with the name "Jazz" gives "Live Set 1 - Jazz", without a name just
    // "Live Set 1".
    std::string title = qv::sprintf("Live Set %d", row + 1);
    if (!data.name.empty())
        title += qv::sprintf(" - %s", data.name);
    return title;
}

LiveDlg::LiveDlg(int row, XS_DLST* data, XView* view, WindowId parent)
    : ui::Dialog(Title(row, *data), parent), m_view(view)
{
    m_pages = new ui::NComposite<PageListView>(*this, data, view);
    m_slots = new ui::NComposite<SlotListView>(*this, view);
    if (m_view) {
        m_view->customizeListView(pageList());
        m_view->customizeListView(slotList());
    }

    connect(pageList()->selChanged, [this] { slotList()->setPage(pageList()->pageAt(pageList()->curSel())); });
    connect(pageList()->changed, [this] { slotList()->updateContents(false, false); });
    connect(slotList()->changed, [this] { pageList()->updateContents(false, false); });

    auto* layout = new ui::VLayout(*this);
    layout->setMargins(8, 8, 8, 8);
    setWindowLayout(layout);
    layout->addSpacer(*this, 2);
    auto* row2 = new ui::HLayout(*this);
    row2->addExpanded(m_pages, 12);
    row2->addSpacer(*this, 8);
    row2->addExpanded(m_slots, 16);
    layout->addExpanded(row2, 1);
    layout->addSpacer(*this, 8);
    addButtons(layout, ui::ResultOK | ui::ResultCancel);

    const float s = scaleUIX();
    persistWindowSize("LiveDlg", ui::Size{762 * s, 437 * s});
}

LiveDlg::~LiveDlg() = default;

void LiveDlg::draw(ui::Painter& painter, ui::Rect rect)
{
    // Without a view the dialog falls back on its own colours.
    const ColorSettings& colors = m_view ? m_view->colorSettings() : colorSettings();
    colors.drawMetal(painter, rect);
}
