// The desktop layer runs on GTK under a real X server (Xvfb in tests).
#include "tests/support/OwnProcess.h"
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

// The tests of what a window manager decides run under openbox: a window
// shown there is framed by it, and the manager's settings are those asked
// for.
TEST(GtkDisplay, WindowIsFramedUnderTheTestsWindowManager)
{
    for (const bool raise : {true, false}) {
        SCOPED_TRACE(raise ? "raise on click" : "focus only on click");
        if (!testsupport::runsUnderWindowManager({raise}))
            continue;
        ASSERT_TRUE(testsupport::ensureDisplay());
        ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
        GtkWidget* w = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        gtk_window_set_default_size(GTK_WINDOW(w), 320, 200);
        gtk_widget_show(w);
        GdkRectangle frame{};
        int width = 0, height = 0;
        // Framed once the manager has reparented it and said its extents.
        for (int i = 0; i < 3000 && frame.height <= height; ++i) {
            while (gtk_events_pending())
                gtk_main_iteration();
            gdk_window_get_frame_extents(gtk_widget_get_window(w), &frame);
            height = gdk_window_get_height(gtk_widget_get_window(w));
            width = gdk_window_get_width(gtk_widget_get_window(w));
            g_usleep(10000);
        }
        EXPECT_GT(frame.height, height) << "no title bar";
        EXPECT_GE(frame.width, width);
        gtk_widget_destroy(w);
    }
}
