#pragma once
// What every native control of a toolkit window shares on GTK: its place in
// the window's GtkFixed, its presses offered to the toolkit first, its focus
// leaving the window, its per-widget style sheet, and the window-level key
// routing that lets a focused control see its keys before the menu
// accelerators do.
#include "core/Color.h"
#include "ui/Geometry.h"

#include <gtk/gtk.h>
#include <string>

namespace ui {
class NWidget;
class Window;
} // namespace ui

// Records the window in the widget's native part, puts `top` into the
// window's controls layer (hidden windows too; headless windows keep it
// floating) and shows it. Presses on `events` go to the toolkit first
// (NWidget_onMouseDown; GDK's own double- and triple-click events are left
// to the control); its focus leaving with the window is reported.
void AttachNativeControl(ui::NWidget& w, ui::Window& window, GtkWidget* top, GtkWidget* events,
                         bool offerPresses = true);

// Whether the widget's native view is still registered (false while the
// widget is being destroyed).
bool IsRegisteredNativeControl(const ui::NWidget* w);

// The toolkit button flags and own click count of a press on a native
// control; false for GDK's 2- and 3-button events.
bool NativePress(const GdkEventButton& e, int32_t& buttons, int& clickCount);

// Replaces the style sheet of one widget (its own provider, application
// priority).
void SetWidgetCss(GtkWidget* widget, const std::string& css);
// A CSS colour "rgba(r,g,b,a)" of a toolkit colour.
std::string CssColor(const Color& c);
// The CSS font declaration of the application font at the scale.
std::string CssFont(float scale);

// The toolkit key code of a key event (special keys from the key table,
// characters as themselves).
int NativeKeyCode(const GdkEventKey& e);

// Installs the GTK halves of the native controls (edit fields, lists,
// trees, calendar) and the focus of scrolled controls; call it after the
// native window maker is installed (it wraps that backend).
void InstallNativeControls();
