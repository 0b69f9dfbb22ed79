#pragma once
// The program's resource files: the folder "resources" beside the program
// file, or another folder set for tests.
#include <string>
#include <string_view>

// Full path of the named resource file (name with extension); empty when
// the folder holds no such file.
std::string Mac_GetResourcePath(std::string_view name);

// Looks for resources in `folder` from now on; the empty text restores the
// folder beside the program.
void SetResourceFolder(std::string folder);
