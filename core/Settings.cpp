/*
 * Keeps settings in a JSON tree and moves it whole between memory and one file. The constructor
 * fixes the path, load fills the tree, the read and write methods touch only the tree, and changes
 * reach the disk when save runs. backupPending links load to save: it marks a file that must be
 * set aside before the path is written again. Lists are packed into single strings by joinList and
 * unpacked by splitList.
 */
#include "core/Settings.h"

#include "core/FileAccess.h"
#include "core/FileOperations.h"
#include "core/OSServices.h"
#include "core/Paths.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

Settings::Settings(const std::string& vendor, const std::string& product)
{
    const std::string folder = CreatePath(UserDataPath() + "/" + vendor + "/" + ValidFilename(product));
    path = folder + "/config.txt";
}

bool Settings::load()
{
    const std::string text = qv::file_to_string(path);
    const bool ok = json.fromString(text);
    // An unreadable file is kept aside rather than overwritten by this run's
    // settings.
    backupPending = !ok && !text.empty();
    return ok;
}

bool Settings::save()
{
    std::string text;
    json.toString(text);
    if (backupPending) {
        const std::string backup = path + ".bak";
        // ENOENT passes because a file that has vanished leaves nothing to keep.
        if (std::rename(path.c_str(), backup.c_str()) != 0 && errno != ENOENT)
            return false; // never overwrite the only copy of the old file
        // Cleared once the old file is aside, so a later save does not move a newly written file
        // over the backup.
        backupPending = false;
    }
    return qv::string_to_file(text, path);
}

void Settings::clear()
{
    DeleteFile(path);
    json.clear();
    backupPending = false;
}

int Settings::readInt(const std::string& section, const std::string& key, int def) const
{
    return json.readInt(section, key, def);
}

double Settings::readDouble(const std::string& section, const std::string& key, double def) const
{
    return json.readDouble(section, key, def);
}

std::string Settings::readString(const std::string& section, const std::string& key,
                                 const std::string& def) const
{
    return json.readString(section, key, def);
}

void Settings::writeInt(const std::string& section, const std::string& key, int value)
{
    json.writeInt(section, key, value);
}

void Settings::writeDouble(const std::string& section, const std::string& key, double value)
{
    json.writeDouble(section, key, value);
}

void Settings::writeString(const std::string& section, const std::string& key, const std::string& value)
{
    json.writeString(section, key, value);
}

Settings::StringList Settings::readStrings(const std::string& section, const std::string& key,
                                           char separator) const
{
    return splitList(json.readString(section, key, std::string()), separator);
}

void Settings::writeStrings(const std::string& section, const std::string& key, const StringList& items,
                            const char* separator)
{
    json.writeString(section, key, joinList(items, separator));
}

Settings::StringList Settings::splitList(const std::string& text, char separator)
{
    StringList items;
    if (text.empty())
        return items;
    std::string item;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // A backslash is an escape only before a separator or another backslash; elsewhere, and at
        // the end of the text, it is kept. With ';', "a\;b;c" gives "a;b" and "c".
        if (c == '\\' && i + 1 < text.size() && (text[i + 1] == separator || text[i + 1] == '\\')) {
            item += text[++i];
        } else if (c == separator) {
            items.push_back(std::move(item));
            item.clear();
        } else {
            item += c;
        }
    }
    // The last item has no separator after it, so "a;" gives "a" and an empty item.
    items.push_back(std::move(item));
    return items;
}

std::string Settings::joinList(const StringList& items, const char* separator)
{
    const std::string sep = separator ? separator : "";
    std::string text;
    for (size_t n = 0; n < items.size(); ++n) {
        if (n > 0)
            text += sep;
        const std::string& item = items[n];
        for (size_t i = 0; i < item.size(); ++i) {
            // Backslashes are escaped too, so that an item ending in one does not swallow the
            // separator after it: "a\" and "b" join with ";" as "a\\;b".
            if (item[i] == '\\' || (!sep.empty() && item.compare(i, sep.size(), sep) == 0))
                text += '\\';
            text += item[i];
        }
    }
    return text;
}
