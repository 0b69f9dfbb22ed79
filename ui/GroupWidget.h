#pragma once
// A group box: an optional title above a softly framed box that holds an
// optional 32-unit icon (or an indent) and the vertical layout into which
// the group's rows go.
#include "ui/CompositeWidget.h"
#include "ui/Layout.h"

#include <concepts>
#include <string>

namespace ui {

class GroupWidget : public CompositeWidget
{
public:
    GroupWidget(const std::string& title, const std::string& iconName, int indent, Window& window);
    explicit GroupWidget(Window& window) : GroupWidget({}, {}, 0, window) {}

    const std::string& title() const { return m_title; }
    const std::string& iconName() const { return m_iconName; }
    // The layout of the rows (spacing 9 units); its margins and spacing may be set.
    VLayout* contents() const { return m_contents; }

    // The caption above, then the control fixed to the width, in the rows.
    template <class T>
        requires std::derived_from<T, Widget> || std::derived_from<T, NWidget>
    T* addRow(const std::string& caption, T* control, DynValue width)
    {
        return m_contents->addRow(caption, control, std::move(width), *parent());
    }

    int accessibilityId() const override { return 2; }
    // The title, or "Group" without one.
    std::string accessibilityName() const override;

    // The group frame: a rounded rect inset by half a line, outlined in black
    // at alpha 12 over a fill at alpha 8.
    static void drawFrame(Painter& painter, Rect rect);

private:
    std::string m_title;
    std::string m_iconName;
    VLayout* m_contents = nullptr;
};

} // namespace ui
