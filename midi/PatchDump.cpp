/*
 * Gives a patch the behaviour that does not depend on its kind: naming, categories, hashing,
 * device transfer, archiving and translation between models. A subclass names the parameters, and
 * the methods here read and write them through the messages of the bulk dump. Loading runs from
 * fromArchive into translateDump, which keeps the old data in a second dump, refills this one with
 * initAs and copies over what matches. Without a device, transfers return false and category texts
 * are empty.
 */
#include "midi/PatchDump.h"

#include "core/Archive.h"
#include "core/StringUtils.h"
#include "core/TextConversions.h"
#include "midi/DeviceTable.h"
#include "midi/MidiDevice.h"

#include <memory>

namespace {

constexpr uint64_t kHashMul = 0xC6A4A7935BD1E995ULL;

// One step of the 64-bit hash-combine.
uint64_t combine(uint64_t h, uint64_t k)
{
    k *= kHashMul;
    k ^= k >> 47;
    k *= kHashMul;
    h ^= k;
    h *= kHashMul;
    // The addition keeps zero input from being lost: with h = 0 and k = 0 every product is 0, and
    // the result is 0xE6546B64 instead of 0.
    h += 0xE6546B64;
    return h;
}

std::string simplified(std::string text)
{
    return qx<char>::simplify(text);
}

} // namespace

int PatchDump::iconIndex() const
{
    return 3;
}

std::string PatchDump::name() const
{
    if (empty())
        return "(empty)";
    return getParameterString(paramName());
}

std::string PatchDump::fullName() const
{
    if (empty())
        return "(empty)";
    std::string text = name();
    if (!text.empty() && paramCategory(false).hasAddress())
        return printCategory(false) + ":" + text;
    return text;
}

MidiParam PatchDump::paramCategory(bool) const
{
    return noParam();
}

std::string PatchDump::categorySection(bool sub) const
{
    // The main category decides for both sections, so a kind that defines just a sub category gets
    // no table at all.
    if (!paramCategory(false).hasAddress())
        return {};
    return sub ? "CATEGORIES_FULL" : "CATEGORIES";
}

uint64_t PatchDump::hash1() const
{
    // Each message is hashed by itself, closed with its length and then folded into the total, so
    // order and message boundaries count: 01 | 02 03 feeds other lengths than 01 02 | 03. Just the
    // data area enters, so a change of address or frame leaves the hash alone. A dump without
    // messages gives 0.
    uint64_t h = 0;
    Buffer data;
    for (const Sysex& message : *this) {
        message.toDataBuffer(data);
        uint64_t d = 0;
        for (const uint8_t b : data)
            d = combine(d, b);
        d = combine(d, data.size());
        h = combine(h, d);
    }
    return h;
}

uint64_t PatchDump::hash2() const
{
    // The kind is sign-extended, so type -1 becomes FFFFFFFFFFFFFFFF.
    return static_cast<uint64_t>(static_cast<int64_t>(type()));
}

MidiParam PatchDump::paramPatch(int) const
{
    return noParam();
}

int PatchDump::partCount() const
{
    return 0;
}

bool PatchDump::fromPatch(Patch patch, bool)
{
    if (device() == nullptr)
        return false;
    const int address = device()->getPatchAddress(patch);
    // The device answers -1 for a patch without an address; nothing is requested then.
    return address != -1 && receiveFrom(address);
}

bool PatchDump::toPatch(Patch patch)
{
    return device() != nullptr && transmitTo(device()->getPatchAddress(patch));
}

bool PatchDump::fromEditBuffer(bool)
{
    return device() != nullptr && receiveFrom(device()->getEditBuffer(type()));
}

bool PatchDump::toEditBuffer()
{
    return device() != nullptr && transmitTo(device()->getEditBuffer(type()));
}

bool PatchDump::needsTranslation(const std::string& from, const std::string& to) const
{
    return !from.empty() && !to.empty() && from != to && !empty();
}

bool PatchDump::beforeTranslation(PatchDump&, const std::string&, const std::string&)
{
    return false;
}

bool PatchDump::needsCustomTranslation(const std::string&, const std::string&) const
{
    return false;
}

// Reached when needsCustomTranslation returns true. This default copies nothing yet reports
// success, so a subclass that overrides the one must override the other, or the dump keeps the
// data of initAs.
bool PatchDump::customTranslation(PatchDump&, const std::string&, const std::string&)
{
    return true;
}

void PatchDump::afterTranslation(const std::string&, const std::string&) {}

void PatchDump::init()
{
    // initAs is pure virtual, so init must not be called while this base class is being
    // constructed.
    initAs(selfModel());
}

std::string PatchDump::selfModel() const
{
    return device() != nullptr ? device()->modelName() : std::string("MIDI Device");
}

void PatchDump::reset()
{
    clear();
    comment.clear();
}

void PatchDump::copyPatchDump(const PatchDump& other)
{
    if (&other == this)
        return;
    copyBulkDump(other);
    comment = other.comment;
}

bool PatchDump::fromArchive(Archive& archive, const std::string& model)
{
    BulkDump::fromArchive(archive);
    // The comment is read before translating because it follows the bulk data in the archive. A
    // failed translation does not undo the loading: data and comment stay as read.
    comment = simplified(archive.read_mfc_string());
    return translateDump(model, selfModel());
}

void PatchDump::toArchive(Archive& archive) const
{
    BulkDump::toArchive(archive);
    // Simplifying comes first so that surplus blanks take no room in the 255 bytes the length can
    // express. A blank left at the end by the cut goes when the comment is read back.
    archive.write_mfc_string(qv::utf8_prefix(simplified(comment), 255));
}

bool PatchDump::translateDump(const std::string& from, const std::string& to)
{
    if (!needsTranslation(from, to))
        return true;
    // The second dump must exist before initAs overwrites this one, since it becomes the sole
    // holder of the old data; returning here leaves the dump untouched.
    std::unique_ptr<PatchDump> source = device() != nullptr ? device()->createPatchDump(type()) : nullptr;
    if (!source)
        return false;
    // Copying as a bulk dump leaves the comment out; it stays with this object.
    source->copyBulkDump(*this);
    initAs(to);
    // A subclass that finishes the work here also skips afterTranslation. In the other cases
    // afterTranslation runs even if the copying reports false.
    if (beforeTranslation(*source, from, to))
        return true;
    const bool result = needsCustomTranslation(from, to) ? customTranslation(*source, from, to)
                                                         : automaticTranslation(*source, from, to);
    afterTranslation(from, to);
    return result;
}

// Each message here takes the data of the first source message with its address; later duplicates
// in the source are ignored. Lengths may differ: 20 source bytes copied into 24 leave the last
// four at their initAs values, and a longer source is cut. Messages without an address report -1
// and therefore match each other.
bool PatchDump::automaticTranslation(const PatchDump& source, const std::string&, const std::string&)
{
    bool copied = false;
    for (Sysex& message : *this) {
        const int address = message.address();
        for (const Sysex& other : source) {
            if (other.address() == address) {
                message.copyDataFromSysex(other, 0, -1, 0);
                copied = true;
                break;
            }
        }
    }
    return copied;
}

void PatchDump::setName(const std::string& text)
{
    if (!empty())
        setParameterString(paramName(), text);
}

int PatchDump::category(bool sub) const
{
    if (empty())
        return -1;
    return getParameterData(paramCategory(sub));
}

void PatchDump::setCategory(int value, bool sub)
{
    if (!empty())
        setParameterData(paramCategory(sub), value);
}

std::string PatchDump::printCategory(bool sub) const
{
    if (empty() || device() == nullptr)
        return {};
    const std::string section = categorySection(sub);
    std::string text = section.empty() ? std::string() : device()->printData(category(sub), section);
    // Falls back once at most, because the inner call asks for the main category.
    if (sub && text.empty())
        return printCategory(false);
    return text;
}

void PatchDump::setCategoryText(const std::string& text, bool sub)
{
    if (empty() || device() == nullptr)
        return;
    const std::string section = categorySection(sub);
    if (section.empty())
        return;
    const DeviceTable* table = device()->createTable(section);
    const int index = table->indexOf(text);
    // The table's value is stored, not the row: a text found in row 3 with value 12 writes 12.
    if (index >= 0)
        setParameterData(paramCategory(sub), (*table)[std::size_t(index)].value);
}

std::set<Patch> PatchDump::getUserPatches() const
{
    // The set merges duplicates, so a patch used by two parts appears once. Parts with an
    // incomplete patch are passed over before the device is asked about the bank.
    std::set<Patch> patches;
    for (int part = 0; part < partCount(); ++part) {
        const Patch patch = getParameterPatch(paramPatch(part));
        if (patch.isComplete() && device() != nullptr && device()->isUserBank(static_cast<uint16_t>(patch.bank())))
            patches.insert(patch);
    }
    return patches;
}

void PatchDump::reindexPatches(const PatchMap& map)
{
    for (int part = 0; part < partCount(); ++part)
        reindexPart(part, map);
}

void PatchDump::reindexPart(int part, const PatchMap& map)
{
    const MidiParam param = paramPatch(part);
    const Patch patch = getParameterPatch(param);
    if (!patch.isComplete())
        return;
    // One lookup per part, with no chaining: under a map of A to B and B to A, a part holding A
    // ends with B and is not turned back. A patch missing from the map stays as it is.
    const auto it = map.find(patch);
    if (it != map.end())
        setParameterPatch(param, it->second);
}
