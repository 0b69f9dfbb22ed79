#pragma once
// A reference to a toolkit widget, a native widget or nothing. Two values are
// equal when they hold the same alternative and the same pointer.
#include "ui/Geometry.h"

#include <variant>

namespace ui {

class Widget;
class NWidget;
class Window;

class AnyWidget
{
public:
    AnyWidget() = default;
    AnyWidget(Widget* w) : m_ref(w) {}
    AnyWidget(NWidget* w) : m_ref(w) {}

    // Variant index: 0 toolkit widget, 1 native widget.
    std::size_t index() const { return m_ref.index(); }
    // The toolkit widget, or null when this holds the other kind or nothing.
    Widget* widget() const { return m_ref.index() == 0 ? std::get<0>(m_ref) : nullptr; }
    // The native widget, or null when this holds the other kind or nothing.
    NWidget* nwidget() const { return m_ref.index() == 1 ? std::get<1>(m_ref) : nullptr; }
    bool empty() const { return !widget() && !nwidget(); }
    void clear() { m_ref = static_cast<Widget*>(nullptr); }

    // The window and the rect of the held widget; std::bad_variant_access
    // when this holds nothing.
    Window* parent() const;
    Rect rect() const;

    friend bool operator==(const AnyWidget&, const AnyWidget&) = default;

private:
    std::variant<Widget*, NWidget*> m_ref{static_cast<Widget*>(nullptr)};
};

} // namespace ui

// The source of the toolkit drag in progress (empty when none). Set when a
// drag session is made or a list starts a row drag; cleared when the session
// ends and when the source widget is destroyed.
extern ui::AnyWidget g_src_widget;
