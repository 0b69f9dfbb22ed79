#pragma once
// The file and folder prompts around the platform's open, save and folder
// panels. Each prompt has a dialog id ("" stands for "app") under which the
// folder last chosen is remembered (settings section "FileDialog"); a name
// without an extension gets the filter's first one. GUI thread only.
#include "core/Vector.h"
#include "ui/WindowId.h"

#include <functional>
#include <string>
#include <string_view>

// One chosen file, or "" when cancelled.
std::string PromptFileOpen(const std::string& filter, std::string_view title, const std::string& dialogId = {},
                           WindowId parent = nullptr);
// The chosen files in natural order, empty when cancelled.
qv::vector<std::string> PromptFilesOpen(const std::string& filter, std::string_view title,
                                        const std::string& dialogId = {}, WindowId parent = nullptr);
// The file to write, or "". The proposed name gets the filter's first
// extension when it has none of the filter's; so does the name the user
// chose, unless it ends in an extension of its own ("cubase.xml" stays as
// typed, "Pad 1.0" becomes "Pad 1.0.txt"). When the added extension names
// an existing file the user is asked whether to replace it.
std::string PromptFileSave(const std::string& filter, std::string_view title, const std::string& fileName = {},
                           const std::string& dialogId = {}, WindowId parent = nullptr);
// The same, with the name the user chose as typed: the caller completes it
// (CompleteSaveName), once it has looked at what the name asks for.
std::string PromptFileSaveAsTyped(const std::string& filter, std::string_view title,
                                  const std::string& fileName = {}, const std::string& dialogId = {},
                                  WindowId parent = nullptr);
// The chosen folder, or "".
std::string PromptDir(std::string_view title, const std::string& dialogId = {}, WindowId parent = nullptr);

// The name with "." and the first extension appended when the name is not
// empty, the list is not empty and the name has none of the listed
// extensions (ignoring case); otherwise the name unchanged. A name that
// ends in "." gets only the extension ("x." gives "x.X7U").
std::string add_first_ext(const std::string& name, const qv::vector<std::string>& extensions);
// A name a save panel confirmed, with the first extension added as
// add_first_ext adds it. When that names an existing file, whose replacing
// the panel did not confirm, the user is asked over `parent`; "" when they
// decline.
std::string CompleteSaveName(const std::string& chosen, const qv::vector<std::string>& extensions,
                             std::string_view title, WindowId parent);

// The platform's panels (the platform layer installs them; tests script
// them). An empty member answers as if cancelled.
struct FilePanels
{
    std::function<std::string(WindowId parent, std::string_view title, const std::string& folder,
                              std::string_view filter)>
        open;
    std::function<qv::vector<std::string>(WindowId parent, std::string_view title, const std::string& folder,
                                          std::string_view filter)>
        openMany;
    std::function<std::string(WindowId parent, std::string_view title, const std::string& path,
                              std::string_view filter)>
        save;
    std::function<std::string(WindowId parent, std::string_view title, const std::string& folder)> dir;
};
// Installs the panels and returns the previous.
FilePanels SetFilePanels(FilePanels panels);
