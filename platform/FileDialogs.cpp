/*
 * Runs GTK file choosers modally and returns the chosen paths as strings, with an empty result
 * when the user cancels or GTK cannot be initialised. Opening files and picking a folder share one
 * routine, while saving builds its own dialog around a suggested path. Both follow the same order:
 * create the dialog, set filter and folder, run it in a nested loop, read the selection, then
 * destroy it. The selection lives in the dialog, so it has to be read before the destroy.
 */
#include "platform/FileDialogs.h"

#include "core/EnumFiles.h"
#include "core/FileOperations.h"
#include "core/Paths.h"
#include "platform/AppShell.h"
#include "platform/NativeModal.h"
#include "platform/NativeWindowGtk.h"
#include "platform/Screens.h"

#include <algorithm>
#include <gtk/gtk.h>

namespace {

// Lives on the heap as the filter callback's data, and is deleted by the destroy notifier given to
// GTK.
struct FilterData
{
    qv::vector<std::string> extensions;
};

gboolean matchesFilter(const GtkFileFilterInfo* info, gpointer data)
{
    const auto* f = static_cast<const FilterData*>(data);
    // An entry without a local path has no filename, so its display name is tested instead. With
    // neither, the entry is hidden.
    const char* name = info->filename ? info->filename : info->display_name;
    return name && MatchesExtensions(name, f->extensions);
}

void applyFilter(GtkFileChooser* chooser, std::string_view filter)
{
    qv::vector<std::string> extensions = AllowedExtensions(filter);
    // No extensions means no restriction: the chooser is left without a filter and shows
    // everything.
    if (extensions.empty())
        return;
    GtkFileFilter* f = gtk_file_filter_new();
    auto* data = new FilterData{std::move(extensions)};
    gtk_file_filter_add_custom(f, static_cast<GtkFileFilterFlags>(GTK_FILE_FILTER_FILENAME | GTK_FILE_FILTER_DISPLAY_NAME),
                               matchesFilter, data, [](gpointer p) { delete static_cast<FilterData*>(p); });
    // The chooser takes over the new filter's floating reference, so neither the filter nor its
    // data is freed here.
    gtk_file_chooser_set_filter(chooser, f);
}

GtkWidget* makeDialog(WindowId parent, const char* title, GtkFileChooserAction action, const char* accept)
{
    // A caller without a parent still gets a dialog attached to a window when AutoParentWindowId
    // finds one, which the centring and the return of focus rely on.
    if (!parent)
        parent = AutoParentWindowId();
    GtkWidget* dialog = gtk_file_chooser_dialog_new(title, GtkWindowOf(parent), action, "_Cancel",
                                                    GTK_RESPONSE_CANCEL, accept, GTK_RESPONSE_ACCEPT, nullptr);
    gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
    return dialog;
}

// The chooser sizes itself by the font when it shows and centres itself on
// its parent: with a large font it would reach past the screen's edges, its
// name field and buttons out of reach. Its size is held to the work area of
// its parent's screen, where the centring then keeps it whole.
void holdInsideWorkArea(GtkWidget* dialog)
{
    GtkWindow* window = GTK_WINDOW(dialog);
    GtkWindow* parent = gtk_window_get_transient_for(window);
    const ui::Rect area = GetWorkspaceRect(parent ? WindowIdOf(GTK_WIDGET(parent)) : WindowId{});
    // Without a usable work area the chooser keeps its natural size; a maximum of zero would make
    // no sense.
    if (area.width <= 0 || area.height <= 0)
        return;
    GdkGeometry hints{};
    hints.max_width = static_cast<int>(area.width);
    hints.max_height = static_cast<int>(area.height);
    gtk_window_set_geometry_hints(window, nullptr, &hints, GDK_HINT_MAX_SIZE);
    gtk_window_set_position(window, GTK_WIN_POS_CENTER_ON_PARENT);
}

// Runs the dialog in its own loop; the GUI task queue waits until it ends.
// It takes the keyboard focus as it shows, and its parent takes it back when
// it ends, as the program's own dialogs do: there may be no window manager
// to hand it over, and keys the chooser only got through its grab reach
// neither its file list nor its shortcuts.
bool runDialog(GtkWidget* dialog)
{
    holdInsideWorkArea(dialog);
    // Stays in force until the function returns, so the parent regains the focus before queued GUI
    // tasks can run again.
    const NativeModal::Scope modal;
    GtkWindow* window = GTK_WINDOW(dialog);
    gtk_widget_show(dialog);
    PresentWindow(window);
    const bool accepted = gtk_dialog_run(GTK_DIALOG(dialog)) == GTK_RESPONSE_ACCEPT;
    // Hidden, not destroyed, because the caller still has to read the selection from it.
    gtk_widget_hide(dialog);
    GtkWindow* parent = gtk_window_get_transient_for(window);
    // A parent that is hidden by now is not presented.
    if (parent && gtk_widget_get_visible(GTK_WIDGET(parent)))
        PresentWindow(parent);
    return accepted;
}

// GTK hands over an allocated string, or null when nothing local is selected; null becomes an
// empty result.
std::string takeFilename(GtkFileChooser* chooser)
{
    std::string result;
    if (gchar* name = gtk_file_chooser_get_filename(chooser)) {
        result = name;
        g_free(name);
    }
    return result;
}

} // namespace

qv::vector<std::string> AllowedExtensions(std::string_view filter)
{
    qv::vector<std::string> result;
    if (filter.empty())
        return result;
    size_t pos = 0;
    // With "*.a|*.b" the pieces start at 0 and 4; then pos becomes 8, past the size of 7, and the
    // loop ends. Because of <=, a filter ending in "|" also passes one last empty piece to
    // ParseFilter.
    while (pos <= filter.size()) {
        size_t end = filter.find('|', pos);
        if (end == std::string_view::npos)
            end = filter.size();
        // Duplicates across pieces are dropped, and the first occurrence fixes the order.
        for (std::string& p : ParseFilter(filter.substr(pos, end - pos), false))
            if (std::find(result.begin(), result.end(), p) == result.end())
                result.push_back(std::move(p));
        pos = end + 1;
    }
    return result;
}

qv::vector<std::string> mac_open_files(WindowId parent, std::string_view title, const std::string& folder,
                                       std::string_view filter, bool multiple, bool chooseFolder)
{
    qv::vector<std::string> result;
    if (!PlatformInitGtk())
        return result;
    // A string_view need not end in a null, which GTK's C strings require, so the title is copied.
    const std::string text(title);
    GtkWidget* dialog = makeDialog(parent, chooseFolder ? "" : text.c_str(),
                                   chooseFolder ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN,
                                   chooseFolder ? "Select Folder" : "_Open");
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
    gtk_file_chooser_set_select_multiple(chooser, multiple);
    if (chooseFolder) {
        // The title becomes the message above the chooser.
        GtkWidget* message = gtk_label_new(text.c_str());
        gtk_widget_set_name(message, "message");
        gtk_widget_set_halign(message, GTK_ALIGN_START);
        GtkWidget* box = gtk_dialog_get_content_area(GTK_DIALOG(dialog));
        gtk_box_pack_start(GTK_BOX(box), message, FALSE, FALSE, 6);
        gtk_box_reorder_child(GTK_BOX(box), message, 0);
        gtk_widget_show(message);
    } else {
        applyFilter(chooser, filter);
    }
    if (!folder.empty())
        gtk_file_chooser_set_current_folder(chooser, folder.c_str());
    if (runDialog(dialog)) {
        // The caller owns both the list and its strings, so the names are copied into the result
        // before everything is freed.
        GSList* names = gtk_file_chooser_get_filenames(chooser);
        for (GSList* l = names; l; l = l->next)
            result.push_back(static_cast<const char*>(l->data));
        g_slist_free_full(names, g_free);
    }
    gtk_widget_destroy(dialog);
    return result;
}

std::string Mac_PromptFileOpen(WindowId parent, std::string_view title, const std::string& folder,
                               std::string_view filter)
{
    // At most one file can come back, as multiple selection is off; an empty string stands for a
    // cancelled dialog.
    auto files = mac_open_files(parent, title, folder, filter, false, false);
    return files.empty() ? std::string() : files.front();
}

qv::vector<std::string> Mac_PromptFilesOpen(WindowId parent, std::string_view title, const std::string& folder,
                                             std::string_view filter)
{
    return mac_open_files(parent, title, folder, filter, true, false);
}

std::string Mac_PromptDir(WindowId parent, std::string_view title, const std::string& folder)
{
    auto files = mac_open_files(parent, title, folder, {}, false, true);
    return files.empty() ? std::string() : files.front();
}

std::string Mac_PromptFileSave(WindowId parent, std::string_view title, const std::string& path,
                               std::string_view filter)
{
    if (!PlatformInitGtk())
        return {};
    const std::string text(title);
    GtkWidget* dialog = makeDialog(parent, text.c_str(), GTK_FILE_CHOOSER_ACTION_SAVE, "_Save");
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
    gtk_file_chooser_set_create_folders(chooser, TRUE);
    // GTK itself asks before accepting an existing file, so a returned path that exists has been
    // confirmed by the user.
    gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
    applyFilter(chooser, filter);
    if (!path.empty()) {
        std::string fixed = path;
        FixPath(fixed);
        // An existing folder only sets where the chooser starts. For a file path such as
        // /tmp/a.txt, the parent folder is opened and the file name is offered in the name field.
        if (PathIsFolder(fixed)) {
            gtk_file_chooser_set_current_folder(chooser, fixed.c_str());
        } else {
            std::string folder = GetParentPath(fixed);
            FixPath(folder);
            if (!folder.empty())
                gtk_file_chooser_set_current_folder(chooser, folder.c_str());
            // Sets only the text of the name field, so the file does not have to exist yet.
            gtk_file_chooser_set_current_name(chooser, GetFileName(fixed).c_str());
        }
    }
    std::string result;
    if (runDialog(dialog))
        result = takeFilename(chooser);
    gtk_widget_destroy(dialog);
    return result;
}
