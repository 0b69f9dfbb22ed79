#pragma once
// Paths and file names: free functions that take UTF-8 path texts apart, put
// them together, repair and compare them.
//
// Separator rule: every function that returns a path turns each backslash of
// its result into "/"; functions that return one element of a path (file
// name, title, extension) keep backslashes, and ValidFilename removes them.
//
// Decomposition follows std::filesystem::path: '.hidden' has no extension,
// 'name.' an empty one, the parent of '/a/b/' is '/a/b'.
//
// Functions documented as raising let std::filesystem::filesystem_error pass
// to the caller; the others never throw.
#include "core/Vector.h"

#include <string>

// Turns each backslash into "/", in place.
void FixPath(std::string& path);

// The text made usable as one file or folder name: ':' becomes a blank, '"'
// an apostrophe; \ / * ? < > | and NUL bytes are removed; trailing white space
// is trimmed. A result of "." or ".." becomes "_"; an empty result stays
// empty for the caller to handle.
std::string ValidFilename(std::string text);

std::string GetFileName(const std::string& path);       // last element, with extension
std::string GetFileTitle(const std::string& path);      // last element without extension
std::string GetNiceFileTitle(const std::string& path);  // title with '_' turned into blanks
std::string GetFileExtension(const std::string& path);  // extension without its dot, case kept
std::string GetCompactPath(const std::string& path);    // short display form: the file name

// The path's extension equals one entry of the list (extensions without the
// dot), ignoring ASCII letter case. An empty list matches nothing; a path
// without an extension matches only an empty entry.
bool MatchesExtensions(const std::string& path, const qv::vector<std::string>& extensions);

// Absolute form without folding "." or ".." and without resolving links.
// Raises only when the current working folder cannot be determined.
std::string GetAbsolutePath(const std::string& path);
// Absolute form with links resolved and "." / ".." removed; raises when the
// path does not exist or cannot be examined.
std::string GetCanonicalPath(const std::string& path);
// Parent folder of the absolute form (raises as GetAbsolutePath).
std::string GetParentPath(const std::string& path);
// Parent of the path as written; a relative path stays relative.
std::string GetParentPathRel(const std::string& path);
// Root of the absolute form: always "/" here (raises as GetAbsolutePath).
std::string GetRootPath(const std::string& path);
// The process's current working folder (raises).
std::string GetCurrentPath();
// Changes the current working folder; a missing path is ignored, a regular
// file stands for its folder (raises).
void SetCurrentPath(const std::string& path);

// Both paths exist and name the same file-system object (same device and
// file number); false on any error.
bool PathCompare(const std::string& a, const std::string& b);
