/*
 * Fills a value table either from a list written in its own name or from a description section,
 * then lays the user's names over the latter. Values come from the first source alone; the user
 * file changes names by position. Loading the values clears the table, so it has to come before
 * the user file.
 */
#include "midi/DeviceTable.h"

#include "core/IniFile.h"
#include "core/StringUtils.h"
#include "core/TextConversions.h"
#include "midi/MidiDevice.h"
#include "midi/UserFile.h"

#include <algorithm>
#include <limits>

DeviceTable::DeviceTable(MidiDevice* device, const std::string& name)
    : MidiDeviceClient(device), name(name), inlineList(name.empty() || name.find('|') != std::string::npos)
{
    loadValues();
    loadUserFile();
}

DeviceTable::~DeviceTable() = default;

void DeviceTable::loadValues()
{
    clear();
    if (inlineList) {
        if (name.empty())
            return;
        // The name "Off|On" gives Off the value 0 and On the value 1; the reference capture
        // carries the count from one token to the next.
        int value = 0;
        qx<char>::for_each_token_impl(std::string_view(name), '|', [this, &value](std::string_view part) {
            emplace_back(value++, std::string(part), std::string());
        });
        return;
    }
    if (device() == nullptr)
        return;
    const auto it = device()->ini().sections.find(name);
    if (it == device()->ini().sections.end())
        return;
    const int64_t bytes = qv::stoi(it->second->stringValue("Size"));
    // A missing "Size" reads as 0 and becomes 1. The cap applies before the cast, so a huge number
    // cannot wrap.
    valueSize = bytes < 2 ? 1 : static_cast<int>(std::min<int64_t>(bytes, std::numeric_limits<int>::max()));
    for (TableData& entry : TableData::parseInts(*it->second, valueSize))
        push_back(std::move(entry));
}

void DeviceTable::loadUserFile()
{
    if (inlineList || device() == nullptr)
        return;
    const std::string path = device()->getUserTableFile(name);
    IniFile file;
    if (path.empty() || !file.addFile(path))
        return;
    const auto it = file.sections.find(name);
    if (it == file.sections.end())
        return;
    const qv::vector<std::string>& names = it->second->intValues;
    // Surplus names in the file are ignored; the table does not grow.
    for (std::size_t k = 0; k < names.size() && k < this->size(); ++k) {
        if (!names[k].empty())
            (*this)[k].name = names[k];
    }
}

void DeviceTable::sync()
{
    loadValues();
    loadUserFile();
}

int DeviceTable::indexOf(const std::string& text) const
{
    for (std::size_t k = 0; k < this->size(); ++k) {
        if ((*this)[k].name == text)
            return static_cast<int>(k);
    }
    return -1;
}

bool DeviceTable::storeUserData() const
{
    if (inlineList || device() == nullptr)
        return false;
    std::vector<std::string> names;
    names.reserve(this->size());
    // Every name is written, changed or not, since loadUserFile matches them by position.
    for (const TableData& entry : *this)
        names.push_back(entry.name);
    return WriteUserNames(device()->getUserTableFile(name), name, names);
}

bool DeviceTable::deleteUserData()
{
    if (inlineList || device() == nullptr)
        return false;
    const bool removed = RemoveUserFile(device()->getUserTableFile(name));
    // Reloading drops the user names held in memory and restores those of the description; if the
    // file is still there, its names return.
    sync();
    return removed;
}
