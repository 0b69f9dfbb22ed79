/*
 * Defines a GtkFixed subclass that changes one thing: both preferred-size queries report a minimum
 * of zero, while the natural size stays what GtkFixed computes.
 */
#include "platform/ControlsArea.h"

struct FwControlsArea
{
    GtkFixed parent;
};

struct FwControlsAreaClass
{
    GtkFixedClass parent_class;
};

G_DEFINE_TYPE(FwControlsArea, fw_controls_area, GTK_TYPE_FIXED)

static void fw_controls_area_init(FwControlsArea*) {}

namespace {

// The controls' reach as the natural size, none as the least.
void controlsAreaWidth(GtkWidget* widget, gint* min, gint* nat)
{
    // The parent fills in both values, so the zero has to be written after this call or it would
    // be overwritten.
    GTK_WIDGET_CLASS(fw_controls_area_parent_class)->get_preferred_width(widget, min, nat);
    *min = 0;
}

void controlsAreaHeight(GtkWidget* widget, gint* min, gint* nat)
{
    GTK_WIDGET_CLASS(fw_controls_area_parent_class)->get_preferred_height(widget, min, nat);
    *min = 0;
}

} // namespace

static void fw_controls_area_class_init(FwControlsAreaClass* k)
{
    GtkWidgetClass* c = GTK_WIDGET_CLASS(k);
    c->get_preferred_width = controlsAreaWidth;
    c->get_preferred_height = controlsAreaHeight;
}

GtkWidget* NewControlsArea() { return GTK_WIDGET(g_object_new(fw_controls_area_get_type(), nullptr)); }
