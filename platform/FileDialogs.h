#pragma once
// The desktop's open and save dialogs. The filter is the toolkit's text:
// entries joined by "|", each a description ending in a parenthesised
// ";"-separated pattern list; the union of the extensions is allowed
// (compared without regard to case); without any, every file shows. Each
// dialog runs application-modal over the parent (else the automatic parent);
// cancelling gives "" or an empty list.
#include "core/Vector.h"
#include "ui/WindowId.h"

#include <string>
#include <string_view>

std::string Mac_PromptFileOpen(WindowId parent, std::string_view title, const std::string& folder,
                               std::string_view filter);
qv::vector<std::string> Mac_PromptFilesOpen(WindowId parent, std::string_view title, const std::string& folder,
                                             std::string_view filter);
// The title shows as the dialog's message; the button reads "Select Folder".
std::string Mac_PromptDir(WindowId parent, std::string_view title, const std::string& folder);
// Starts in the folder the path names, or in the path's folder with its file
// name preset; backslashes become slashes. Asks before overwriting.
std::string Mac_PromptFileSave(WindowId parent, std::string_view title, const std::string& path,
                               std::string_view filter);

// The shared open dialog.
qv::vector<std::string> mac_open_files(WindowId parent, std::string_view title, const std::string& folder,
                                       std::string_view filter, bool multiple, bool chooseFolder);

// The allowed extensions of a filter text, without repetitions.
qv::vector<std::string> AllowedExtensions(std::string_view filter);
