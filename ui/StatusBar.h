#pragma once
// A row of rich-text panes separated by short vertical lines. Panes are
// addressed by their position in the order they were added; one of them may
// be the ready pane, which shows "Ready" whenever it is given no text.
#include "ui/CompositeWidget.h"
#include "ui/DrawableCtrl.h"

#include <string>
#include <vector>

class RichLabel;
class RichText;

namespace ui {
class HLayout;
}

class StatusBar : public ui::DrawableCtrl<ui::CompositeWidget>
{
public:
    explicit StatusBar(ui::Window& window);
    ~StatusBar() override;

    // A new pane expanded with the stretch factor, after a separator line
    // when panes exist already. Returns the pane.
    RichLabel* addPane(int stretch);
    // A new pane of a fixed width in UI units, after a separator line when
    // panes exist already. Returns the pane.
    RichLabel* addFixedPane(int width);
    // addPane, made the ready pane, showing "Ready".
    RichLabel* addReady(int stretch);
    // The ready pane's text as one plain block; "Ready" for an empty text.
    void setReadyText(const std::string& text);
    // The pane's content as one plain block (markup characters are shown
    // as they are) or as the rich text.
    void setPaneText(int index, const std::string& text);
    void setPaneText(int index, const RichText& text);

    // trunc(22 x scale) pixels.
    int defaultHeight() const override;
    int accessibilityId() const override { return 2; }
    std::string accessibilityName() const override { return "StatusBar"; }

    ui::HLayout* paneLayout() const;

    // The panes in order of addition; the layout owns them.
    std::vector<RichLabel*> panes;
    RichLabel* readyPane = nullptr;

private:
    RichLabel* pane(int index) const;

    ui::Window& m_window;
};
