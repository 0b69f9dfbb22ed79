// The desktop layer runs on GTK under a real X server (Xvfb in tests).
#include "tests/support/Xvfb.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

TEST(GtkDisplay, WindowOpensUnderXvfb)
{
    ASSERT_TRUE(testsupport::ensureDisplay()) << "no X display and Xvfb could not start";
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
    GtkWidget* w = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(w), 320, 200);
    gtk_widget_show(w);
    while (gtk_events_pending())
        gtk_main_iteration();
    EXPECT_TRUE(gtk_widget_get_realized(w));
    gtk_widget_destroy(w);
}
