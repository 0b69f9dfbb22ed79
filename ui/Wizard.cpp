/*
 * Builds a multi-page dialog on one index into a list of pages, where exactly the page at that
 * index is visible. Pages are added first; opening the window then steps the index from -1 to 0.
 * Next and an OK result both go through changePage(), so the current page can refuse either, while
 * Back and Cancel skip validation. Each move ends in showCurrent(), which brings page visibility,
 * buttons and layout in line with the index.
 */
#include "ui/Wizard.h"

#include "ui/Button.h"
#include "ui/ColorSettings.h"
#include "ui/Label.h"
#include "ui/Layout.h"
#include "ui/Painter.h"

#include <algorithm>

// ---- Page -----------------------------------------------------------------------------

WizardPage::WizardPage(ui::Window& window) : ui::CompositeWidget(window)
{
    auto* layout = new ui::VLayout(window, 12);
    layout->setMargins(12, 12, 12, 12);
    m_title = layout->addRow(new ui::Label({}, 1.0f, 0, window));
    m_subTitle = layout->addRow(new ui::Label({}, 1.0f, 0, window));
    m_content = new ui::VLayout(window, 0);
    m_content->setMargins(12, 12, 12, 12);
    layout->addExpanded(m_content, 1);
    setWidgetLayout(layout);
}

WizardPage::~WizardPage() = default;

void WizardPage::draw(ui::Painter& painter, ui::Rect rect) { painter.fillRect(rect, colorSettings().windowColor()); }

void WizardPage::setTitle(const std::string& title)
{
    m_title->setText(title);
    // The larger style is applied here, so a page whose title is never set keeps the label's
    // initial style.
    m_title->setTextStyle(1.7f, 0);
}

void WizardPage::setSubTitle(const std::string& subtitle) { m_subTitle->setText(subtitle); }

// ---- Wizard ---------------------------------------------------------------------------

Wizard::Wizard(const std::string& title, WindowId parent) : ui::Dialog(title, parent)
{
    m_outer = new ui::VLayout(*this, 0);
    m_pagesLayout = new ui::VLayout(*this, 0);
    m_outer->addExpanded(m_pagesLayout, 1);

    m_back = new ui::Button("< Back", *this);
    m_next = new ui::Button("Next >", *this);
    m_cancel = new ui::Button("Cancel", *this);
    m_finish = new ui::Button("Finish", *this);
    m_finish->setVisible(false);
    connect(m_back->clicked, [this] { back(); });
    connect(m_next->clicked, [this] { changePage(true); });
    connect(m_cancel->clicked, [this] { endDialog(ui::ResultCancel); });
    connect(m_finish->clicked, [this] { endDialog(ui::ResultOK); });

    auto* row = new ui::HLayout(*this, 6);
    row->setMargins(12, 12, 12, 12);
    // The expanding spacer takes the spare width and pushes the buttons to the right.
    row->addExpanded(new ui::SpacerItem(*this), 1);
    for (ui::Button* b : {m_back, m_next, m_cancel, m_finish})
        row->addColumn(b);
    m_outer->addRow(row);
    setWindowLayout(m_outer);
    // Large enough for the pages and the whole button row.
    setClientSize();
}

Wizard::~Wizard() = default;

void Wizard::addPage(WizardPage* page)
{
    // Must run before push_back(), because the list is empty only for the first page.
    page->setVisible(m_pages.empty());
    m_pages.push_back(page);
    m_pagesLayout->addExpanded(page, 1);
}

void Wizard::showCurrent()
{
    for (std::size_t i = 0; i < m_pages.size(); ++i)
        m_pages[i]->setVisible(static_cast<int>(i) == m_index);
    updateButtons();
    updateLayout();
}

bool Wizard::changePage(bool forward)
{
    const int count = static_cast<int>(m_pages.size());
    // At index -1 there is no page to ask, so the opening step skips validation.
    if (forward && m_index >= 0 && m_index < count && !m_pages[static_cast<std::size_t>(m_index)]->validatePage())
        return false;
    // Taken before the index moves. With three pages, going forward from 1 gives false and index
    // 2; going forward again gives true and the clamp holds 2.
    const bool wasLast = m_index == count - 1;
    m_index = std::clamp(m_index + (forward ? 1 : -1), 0, std::max(count - 1, 0));
    showCurrent();
    return wasLast;
}

void Wizard::back()
{
    m_index = std::max(m_index - 1, 0);
    showCurrent();
}

void Wizard::updateButtons()
{
    const int last = static_cast<int>(m_pages.size()) - 1;
    m_back->setEnabled(m_index > 0);
    m_next->setEnabled(m_index != last);
    // Cancel and Finish swap places on the last page, whereas Next stays visible but disabled.
    m_cancel->setVisible(m_index != last);
    m_finish->setVisible(m_index == last);
}

void Wizard::onInitWindow()
{
    changePage(true);
    ui::Dialog::onInitWindow();
}

bool Wizard::done(int result)
{
    // From page 0 of 3, OK only advances to page 1 and returns false.
    if (result == ui::ResultOK)
        return changePage(true);
    return true;
}
