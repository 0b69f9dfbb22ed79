/*
 * Forwards the parent and rect queries to whichever kind of widget is held; a null pointer of
 * either kind counts as holding nothing.
 */
#include "ui/AnyWidget.h"

#include "ui/NWidget.h"
#include "ui/Widget.h"

namespace ui {

Window* AnyWidget::parent() const
{
    if (Widget* w = widget())
        return w->parent();
    if (NWidget* n = nwidget())
        return n->parent();
    throw std::bad_variant_access();
}

Rect AnyWidget::rect() const
{
    if (Widget* w = widget())
        return w->rect();
    if (NWidget* n = nwidget())
        return n->rect();
    throw std::bad_variant_access();
}

} // namespace ui
