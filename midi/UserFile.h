#pragma once
// The user's name files of banks and tables in the device folder: a title
// line "[title]", then one line per name in order.
#include <string>
#include <vector>

// Writes the file as a whole (a temporary file renamed over the old one only
// when every byte was written); false for an empty path or a failed write.
// An empty name is written with its position ("5="), so that the names after
// it keep their positions when the file is read back.
bool WriteUserNames(const std::string& path, const std::string& title, const std::vector<std::string>& names);
// Removes the file; true when it is gone afterwards (also when it never
// existed), false for an empty path.
bool RemoveUserFile(const std::string& path);
