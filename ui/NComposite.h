#pragma once
// A native control placed in the drawn world: the composite creates one
// native widget of type T, lets it fill its box layout less the 2-unit
// margins, paints a themed frame in that margin (with the focus ring while the
// control has the keyboard focus) and passes the control's focus changes on
// as its own.
//
// The control sits in an NItem of the composite's layout. That layout is
// adopted by the widget item placing the composite and deleted after the
// composite, which deletes the control. A composite that was never placed
// deletes its layout (and so the control) itself.
#include "ui/BoxWidget.h"
#include "ui/ColorSettings.h"
#include "ui/Layout.h"
#include "ui/NWidget.h"
#include "ui/Painter.h"

#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

namespace ui {

namespace detail {
// Paints a composite's frame in the colours of its native control.
void DrawNCompositeFrame(const NWidget& control, Painter& painter, Rect rect, bool focused, bool hovered,
                         bool enabled);
// Deletes a composite's layout that no widget item adopted.
void DeleteUnplacedLayout(BoxLayout* layout);
} // namespace detail

template <class T>
class NComposite : public BoxWidget
{
    static_assert(std::is_base_of_v<NWidget, T>, "the hosted control must be a native widget");

public:
    template <class... Args>
    explicit NComposite(Window& window, Args&&... args) : BoxWidget(window)
    {
        m_native = makeNative(window, std::forward<Args>(args)...);
        boxLayout()->addItemExpanded(static_cast<NWidget*>(m_native), 1);
        Connector::connect(m_native->focusChanged, [this](bool focused) { focusChanged(focused); });
    }

    ~NComposite() override
    {
        // The control may report a focus change while it goes: the forwarding
        // ends before anything it could reach is destroyed.
        disconnectAll();
        detail::DeleteUnplacedLayout(widgetLayout());
    }

    NComposite(const NComposite&) = delete;
    NComposite& operator=(const NComposite&) = delete;

    void setText(const std::string& text) override { m_native->setText(text); }
    std::string text() const override { return m_native->text(); }

    void draw(Painter& painter, Rect rect) override
    {
        detail::DrawNCompositeFrame(*m_native, painter, rect, isFocused(), isHovered(), isEnabled());
    }

    T* native() const { return m_native; }

protected:
    T* m_native = nullptr;

private:
    // The control from the window and the further arguments; a text field
    // (built from its text, then the window) starts empty.
    template <class... Args>
    static T* makeNative(Window& window, Args&&... args)
    {
        if constexpr (std::is_constructible_v<T, Window&, Args&&...>) {
            return new T(window, std::forward<Args>(args)...);
        } else {
            static_assert(sizeof...(Args) == 0 && std::is_constructible_v<T, std::string_view, Window&>,
                          "T is built from the window and the further arguments");
            return new T(std::string_view{}, window);
        }
    }
};

} // namespace ui
