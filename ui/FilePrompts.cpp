/*
 * Runs the installed platform panels inside a common sequence: close the splash, settle the
 * parent, read the path remembered for the dialog id, call the panel and store a non-empty answer.
 * A cancelled panel and one that was not installed look the same to callers, as both give an empty
 * result. The save prompts also complete the proposed name before the panel opens and, unless the
 * caller wants it as typed, the chosen name afterwards.
 */
#include "ui/FilePrompts.h"

#include "core/CoreApp.h"
#include "core/EnumFiles.h"
#include "core/NaturalSorter.h"
#include "core/Paths.h"
#include "ui/Application.h"
#include "ui/Dialog.h"
#include "ui/MessageBox.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <mutex>
#include <utility>

namespace {

std::mutex g_panelsMutex;
FilePanels g_panels;

// Returns a copy, so the mutex is not held while a panel is open. A panel may therefore call
// SetFilePanels() without deadlock, and its own function stays alive until the call ends.
FilePanels panels()
{
    std::lock_guard lock(g_panelsMutex);
    return g_panels;
}

// "a|b||" becomes "a|b". The result is a view into the caller's text, which must outlive it.
std::string_view trimFilter(std::string_view filter)
{
    while (!filter.empty() && filter.back() == '|')
        filter.remove_suffix(1);
    return filter;
}

// Runs before each panel opens; a null parent is replaced by the one the dialogs pick for
// themselves.
WindowId commonStart(WindowId parent)
{
    if (Application* app = Application::instance())
        app->closeSplash();
    return parent ? parent : ui::DialogPrivate::autoParent();
}

// Without an Application the prompts still work, but start with no remembered path and store none.
std::string readPath(const std::string& id)
{
    if (Application* app = Application::instance())
        return app->readFileDialogPath(id);
    return {};
}

void writePath(const std::string& id, const std::string& path)
{
    if (Application* app = Application::instance())
        app->writeFileDialogPath(id, path);
}

// Whether a name typed into the panel ends in an extension of its own: a dot
// and letters and digits with a letter among them ("cubase.xml"), not a
// version or the end of a sentence ("Pad 1.0", "Dr. Pad").
bool hasOwnExtension(const std::string& name)
{
    const std::string ext = GetFileExtension(name);
    if (ext.empty())
        return false;
    bool letter = false;
    for (const char c : ext) {
        // isalnum() and isalpha() are undefined for negative values, which a plain char can hold
        // for bytes of UTF-8 text.
        const auto u = static_cast<unsigned char>(c);
        if (!std::isalnum(u))
            return false;
        // One letter is enough: "mp3" and "7z" pass, "0" does not.
        letter = letter || std::isalpha(u);
    }
    return letter;
}

} // namespace

// Handing back the previous set lets a caller put it back later.
FilePanels SetFilePanels(FilePanels next)
{
    std::lock_guard lock(g_panelsMutex);
    return std::exchange(g_panels, std::move(next));
}

std::string add_first_ext(const std::string& name, const qv::vector<std::string>& extensions)
{
    if (name.empty() || extensions.empty() || MatchesExtensions(name, extensions))
        return name;
    // "x." ends where its extension goes: "x.X7U", not "x..X7U".
    const std::string file = GetFileName(name);
    // "." and ".." name folders, so their last dot is not taken as the start of an extension.
    if (name.back() == '.' && file != "." && file != "..")
        return name + extensions.front();
    return name + "." + extensions.front();
}

std::string CompleteSaveName(const std::string& chosen, const qv::vector<std::string>& extensions,
                             std::string_view title, WindowId parent)
{
    const std::string result = add_first_ext(chosen, extensions);
    // The panel confirmed the name as typed; a file under the completed name
    // would be overwritten unasked.
    std::error_code ec;
    // An unchanged name was already confirmed in the panel. "Pad" completed to "Pad.txt" was not,
    // so an existing "Pad.txt" raises the question. With the error code, a failed lookup counts as
    // no such file instead of throwing.
    if (result != chosen && std::filesystem::exists(result, ec)) {
        const std::string question = GetFileName(result) + " already exists.\nDo you want to replace it?";
        // The empty answer reads as a cancel, so promptSave() stores no path for it.
        if (!okCancel(question, title, parent))
            return {};
    }
    return result;
}

std::string PromptFileOpen(const std::string& filter, std::string_view title, const std::string& dialogId,
                           WindowId parent)
{
    parent = commonStart(parent);
    const std::string folder = readPath(dialogId);
    const FilePanels p = panels();
    const std::string path = p.open ? p.open(parent, title, folder, trimFilter(filter)) : std::string();
    CoreApp::repeatProcessEvents(20);
    if (!path.empty())
        writePath(dialogId, path);
    return path;
}

qv::vector<std::string> PromptFilesOpen(const std::string& filter, std::string_view title,
                                        const std::string& dialogId, WindowId parent)
{
    parent = commonStart(parent);
    const std::string folder = readPath(dialogId);
    const FilePanels p = panels();
    qv::vector<std::string> paths = p.openMany ? p.openMany(parent, title, folder, trimFilter(filter))
                                               : qv::vector<std::string>();
    CoreApp::repeatProcessEvents(20);
    // Taken before the sort, so the remembered path is the first one the panel returned, not the
    // first in natural order.
    if (!paths.empty())
        writePath(dialogId, paths.front());
    // Natural order puts "file2" before "file10".
    std::sort(paths.begin(), paths.end(), NaturalSorter<qv::SortDir::Ascending>());
    return paths;
}

namespace {

// `complete` selects whether a chosen name without its own extension goes through
// CompleteSaveName(); when false, neither the extension nor the replace question is added here.
std::string promptSave(const std::string& filter, std::string_view title, const std::string& fileName,
                       const std::string& dialogId, WindowId parent, bool complete)
{
    parent = commonStart(parent);
    const qv::vector<std::string> extensions = ParseFilter(trimFilter(filter), false);
    const std::string name = add_first_ext(fileName, extensions);
    const std::string folderPart = std::filesystem::path(name).parent_path().string();
    std::string initial;
    // A proposed name with a folder overrides the remembered path. A bare one is joined to it:
    // "/docs" and "Pad.txt" give "/docs/Pad.txt".
    if (!folderPart.empty() && folderPart != ".") {
        initial = name;
    } else {
        initial = readPath(dialogId);
        if (!name.empty())
            initial += "/" + name;
    }
    FixPath(initial);
    const FilePanels p = panels();
    // An empty answer passes through CompleteSaveName() unchanged, so cancelling asks nothing.
    const std::string chosen = p.save ? p.save(parent, title, initial, trimFilter(filter)) : std::string();
    // A name the user typed with an extension of its own is taken as typed;
    // one without gets the filter's first.
    const std::string result = !complete || hasOwnExtension(chosen)
                                   ? chosen
                                   : CompleteSaveName(chosen, extensions, title, parent);
    CoreApp::repeatProcessEvents(2);
    // Stores the name after completion, and nothing when the user cancelled or declined.
    if (!result.empty())
        writePath(dialogId, result);
    return result;
}

} // namespace

std::string PromptFileSave(const std::string& filter, std::string_view title, const std::string& fileName,
                           const std::string& dialogId, WindowId parent)
{
    return promptSave(filter, title, fileName, dialogId, parent, true);
}

std::string PromptFileSaveAsTyped(const std::string& filter, std::string_view title, const std::string& fileName,
                                  const std::string& dialogId, WindowId parent)
{
    return promptSave(filter, title, fileName, dialogId, parent, false);
}

std::string PromptDir(std::string_view title, const std::string& dialogId, WindowId parent)
{
    parent = commonStart(parent);
    const std::string folder = readPath(dialogId);
    const FilePanels p = panels();
    const std::string chosen = p.dir ? p.dir(parent, title, folder) : std::string();
    if (!chosen.empty())
        writePath(dialogId, chosen);
    return chosen;
}
