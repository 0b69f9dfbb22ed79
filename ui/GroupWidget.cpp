/*
 * Assembles a group box from nested layouts: an outer column with the optional label and a frame
 * widget, and inside the frame a row with the icon or indent followed by the contents layout. Rows
 * added by callers go into that innermost layout.
 */
#include "ui/GroupWidget.h"

#include "ui/ColorSettings.h"
#include "ui/DrawableCtrl.h"
#include "ui/Icon.h"
#include "ui/Label.h"
#include "ui/Painter.h"
#include "ui/Window.h"

namespace ui {

GroupWidget::GroupWidget(const std::string& title, const std::string& iconName, int indent, Window& window)
    : CompositeWidget(window), m_title(title), m_iconName(iconName)
{
    setTransparent(true);
    auto* layout = new VLayout(window);
    setWidgetLayout(layout);
    if (!title.empty())
        layout->addVerticalLabel(title, window);

    auto* frame = new DrawableCtrl<CompositeWidget>(window);
    auto* frameLayout = new HLayout(window);
    frameLayout->setMargins(16, 13, 16, 16);
    frame->setWidgetLayout(frameLayout);
    frame->setDrawFunction(&GroupWidget::drawFrame);

    // An icon takes precedence: when one is named, indent is ignored.
    if (!iconName.empty()) {
        auto* column = new VLayout(window);
        column->setMargins(22, 3, 38, 0);
        column->addRow(new Icon(iconName, 32, window));
        frameLayout->addColumn(column);
    } else if (indent > 0) {
        frameLayout->addSpacer(window, indent);
    }
    m_contents = new VLayout(window, 9);
    frameLayout->addExpanded(m_contents, 1);
    layout->addExpanded(frame, 1);
}

std::string GroupWidget::accessibilityName() const { return m_title.empty() ? "Group" : m_title; }

void GroupWidget::drawFrame(Painter& painter, Rect rect)
{
    const float w = float(painter.lineWidth());
    painter.setColor(WithAlphaFactor(OpaqueRgb(0, 0, 0), 0.047058824f));
    painter.setFillColor(WithAlphaFactor(OpaqueRgb(0, 0, 0), 0.03137255f));
    // Half the outline lies on each side of its path, so with w = 2 a width of 100 becomes 98 and
    // the stroke ends at the edge of rect.
    const Rect r{rect.x + w / 2, rect.y + w / 2, rect.width - w, rect.height - w};
    painter.drawRoundedRect(r, w, ColorSettings::PanelRadius(painter));
}

} // namespace ui
