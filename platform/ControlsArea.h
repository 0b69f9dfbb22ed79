#pragma once
// The area of a window that holds its native controls: a GtkFixed whose
// least size is not the reach of the controls placed in it. The window's
// layout places the controls to fit the window; were the window held at
// their reach, it could not become smaller than it was last laid out for,
// and a window manager bringing it back from maximised would leave it at
// nearly the maximised size.
#include <gtk/gtk.h>

// A new controls area (a floating reference, as gtk_fixed_new gives).
GtkWidget* NewControlsArea();
