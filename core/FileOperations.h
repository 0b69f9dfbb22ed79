#pragma once
// File and folder operations on UTF-8 path texts.
//
// Kinds follow symbolic links: a link whose target is missing counts as
// missing. Quiet functions never throw and return 0, false or an empty text;
// the others let std::filesystem::filesystem_error (path and system error
// code) pass to the caller, so callers on worker threads must catch it.
// Every returned path has its backslashes turned into "/".
#include <cstdint>
#include <functional>
#include <string>
#include <system_error>

// Size in bytes; 0 for a missing path, a folder or no access (quiet).
uint64_t GetFileSize(const std::string& path);
// The path exists, of any kind (quiet). A path that cannot be looked at
// counts as missing; callers that must tell the two apart ask FileStatus.
bool FileExists(const std::string& path);
// Whether the path exists, as the system's error number (quiet): 0 when it
// does (any kind), ENOENT or ENOTDIR when it is not there (FileIsMissing),
// and any other number when that cannot be told: EACCES for a folder on the
// way that may not be entered, EIO for a disk that could not be read ...
int FileStatus(const std::string& path);
// The FileStatus of a path that is not there.
bool FileIsMissing(int status);
// A regular file (quiet).
bool PathIsFile(const std::string& path);
// A folder (quiet).
bool PathIsFolder(const std::string& path);

// Removes an existing file, link or empty folder; a failed removal is
// ignored (a folder that still holds files stays). Raises only when the
// existence test fails.
void DeleteFile(const std::string& path);

// Copies a regular file. A bare destination name lands in the source's
// folder, an existing destination folder receives the source's file name.
// An existing destination: false without overwrite, removed first with it.
// Returns false for a source that is no regular file; raises when the copy
// itself fails.
bool CopyFile(const std::string& source, const std::string& destination, bool overwrite);

// Renames a regular file without ever overwriting: returns the destination's
// absolute path, or "" when the source is no regular file or the destination
// exists. A bare destination name lands in the source's folder. Raises when
// the rename fails (also across volumes).
std::string MoveFile(const std::string& source, const std::string& destination);

// Creates every missing folder of the path and returns the path. A folder
// that cannot be created raises nothing: `error`, when given, gets why (and
// is cleared otherwise). Raises only when the existence test fails.
std::string CreatePath(const std::string& path, std::error_code* error = nullptr);

// The first free name of "path" + "tail", "path (2)" + "tail", "path (3)" +
// "tail" ... ("%s (%d)", the number before the tail: "Song" and ".X7U" give
// "Song.X7U", then "Song (2).X7U"). A name is taken when something exists
// there (FileExists) or `taken` says it is. Creates nothing.
std::string FirstFreePath(const std::string& path, const std::string& tail = {},
                          const std::function<bool(const std::string&)>& taken = {});

// Creates the path, or when it is taken the first free "%s (%d)" from 2 on,
// and returns the folder created; `error` as for CreatePath.
std::string CreateUniquePath(const std::string& path, std::error_code* error = nullptr);

// Copies a folder tree into an absolute destination (created with its
// parents); links to folders are not entered, regular files overwrite, a
// failed file copy is ignored. Raises when a folder cannot be created or read.
void CopyFolder(const std::string& source, const std::string& destination);

// The system's temporary folder without a trailing "/"; raises when it does
// not exist or is not a folder.
std::string TempFolder();
