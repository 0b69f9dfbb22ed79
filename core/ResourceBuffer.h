#pragma once
// The whole contents of one of the program's resource files, read by name.
//
// Resources are looked up through the application's asset lookup
// (GetAssetPath), which the platform layer installs at start-up; a folder set
// with SetResourceBufferFolder is used instead (tests point it at their own
// files). Only a plain file name is accepted: a name that is empty, holds a
// "/" or a NUL, or is "." or ".." never reaches the file system, whoever
// formed it.
#include "core/BufferT.h"

#include <string>
#include <string_view>

// The bytes of the named resource, unchanged; empty when there is no such
// resource or the name is not a plain file name.
Buffer LoadResourceBuffer(std::string_view name);

// The text of a resource stored compressed and scrambled (StringCompress);
// empty when it is missing, cut short or damaged.
std::string LoadResourceString(std::string_view name);

// Reads resources from `folder` from now on; the empty text restores the
// application's asset lookup.
void SetResourceBufferFolder(std::string folder);

// Whether the name is a plain file name inside the resource folder.
bool IsPlainResourceName(std::string_view name);
