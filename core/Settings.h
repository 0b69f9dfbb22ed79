#pragma once
// The persistent settings: one JSON file "config.txt" in the product's folder
// below the vendor's folder in the user's configuration folder. Values are
// addressed by a section and a key; the empty section is the root itself.
// The file is read and written whole; every read and write in between goes
// to the tree in memory. Not thread-safe: used on the GUI thread only.
#include "core/Json.h"

#include <string>
#include "core/Vector.h"

class Settings
{
public:
    using StringList = qv::vector<std::string>;

    // Computes the file's path and creates its folder; the tree stays empty
    // until load.
    Settings(const std::string& vendor, const std::string& product);

    const std::string& filePath() const { return path; }

    // Reads and parses the file (a missing file reads as empty text).
    // Returns whether it parsed; on failure the settings are empty, and the
    // next save first keeps the unreadable file as "config.txt.bak".
    bool load();
    // Prints the tree and replaces the file atomically: when the write fails
    // the old file stays as it was. Returns whether the file was written.
    bool save();
    // Deletes the file and empties the tree.
    void clear();

    int readInt(const std::string& section, const std::string& key, int def) const;
    double readDouble(const std::string& section, const std::string& key, double def) const;
    std::string readString(const std::string& section, const std::string& key, const std::string& def) const;
    void writeInt(const std::string& section, const std::string& key, int value);
    void writeDouble(const std::string& section, const std::string& key, double value);
    void writeString(const std::string& section, const std::string& key, const std::string& value);

    // A list of texts is stored as one string, the items joined by the
    // separator. Separators and backslashes inside an item are escaped with a
    // backslash, so an item may hold the separator; a stored text without a
    // backslash splits exactly at its separators. The empty text is the
    // empty list (so is a list holding one empty item).
    StringList readStrings(const std::string& section, const std::string& key, char separator) const;
    void writeStrings(const std::string& section, const std::string& key, const StringList& items,
                      const char* separator);

    // Splitting and joining as used by readStrings and writeStrings.
    static StringList splitList(const std::string& text, char separator);
    static std::string joinList(const StringList& items, const char* separator);

private:
    std::string path;
    Json json;
    bool backupPending = false; // the file on disk did not parse
};
