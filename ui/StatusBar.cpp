/*
 * Builds a row of rich-text labels in one horizontal layout and routes text to them by index. Both
 * add methods put a separator in front of a label unless it is the first, then record the label in
 * `panes`, so indices count labels and not separators. addReady goes through addPane, so the ready
 * pane can be reached by index too.
 */
#include "ui/StatusBar.h"

#include "ui/HorLine.h"
#include "ui/Layout.h"
#include "ui/RichLabel.h"
#include "core/RichText.h"
#include "ui/Window.h"

#include <cassert>

StatusBar::StatusBar(ui::Window& window) : ui::DrawableCtrl<ui::CompositeWidget>(window), m_window(window)
{
    auto* layout = new ui::HLayout(window, 0);
    layout->setMargins(5, 0, 5, 0);
    setWidgetLayout(layout);
}

StatusBar::~StatusBar() = default;

ui::HLayout* StatusBar::paneLayout() const { return static_cast<ui::HLayout*>(widgetLayout()); }

RichLabel* StatusBar::addPane(int stretch)
{
    if (!panes.empty())
        paneLayout()->addColumn(new ui::VerLine(m_window, 13, 0.63));
    auto* label = paneLayout()->addExpanded(new RichLabel(m_window), stretch);
    panes.push_back(label);
    return label;
}

RichLabel* StatusBar::addFixedPane(int width)
{
    if (!panes.empty())
        paneLayout()->addColumn(new ui::VerLine(m_window, 13, 0.63));
    auto* label = new RichLabel(m_window);
    paneLayout()->addItemFixed(label, width);
    panes.push_back(label);
    return label;
}

RichLabel* StatusBar::addReady(int stretch)
{
    readyPane = addPane(stretch);
    // readyPane must be set before this call, which writes through it.
    setReadyText({});
    return readyPane;
}

void StatusBar::setReadyText(const std::string& text)
{
    assert(readyPane && "setReadyText needs addReady first");
    // The assert is gone in NDEBUG builds; there this test turns the call into a no-op.
    if (readyPane)
        readyPane->setRichText(text.empty() ? std::string("Ready") : text, false, false);
}

RichLabel* StatusBar::pane(int index) const
{
    assert(index >= 0 && size_t(index) < panes.size() && "no such status bar pane");
    // Null makes both setPaneText overloads skip an index outside the panes.
    if (index < 0 || size_t(index) >= panes.size())
        return nullptr;
    return panes[size_t(index)];
}

void StatusBar::setPaneText(int index, const std::string& text)
{
    if (RichLabel* label = pane(index)) {
        RichText rich;
        rich.addText(text, false, false);
        label->setRichText(rich);
    }
}

void StatusBar::setPaneText(int index, const RichText& text)
{
    if (RichLabel* label = pane(index))
        label->setRichText(text);
}

// The cast drops the fraction: at a scale of 1.25, 27.5 becomes 27.
int StatusBar::defaultHeight() const { return static_cast<int>(22 * scaleUIX()); }
