/*
 * Implements the library tree: folders hold child nodes and patch groups hold dumps, either one
 * group per device bank, with a slot for each program, or one per patch type, which grows and
 * shrinks. The base class supplies table texts and depth-first searches, which test type() before
 * casting down. Saving writes the groups one after another in tree order; loading has each group
 * rewind the archive, look for its own key and skip the groups of others. A null dump stands for
 * an empty slot throughout, and still takes up a row and a record.
 */
#include "librarian/Library.h"

#include "core/Archive.h"
#include "core/Formatter.h"
#include "core/NumberText.h"
#include "core/StringUtils.h"
#include "core/TextConversions.h"
#include "midi/DeviceBank.h"
#include "midi/MidiDevice.h"
#include "midi/PatchDump.h"

#include <cassert>
#include <memory>

namespace {

// Treats a null slot like a dump without content, so callers need no separate null test.
bool isEmpty(const PatchDump* dump) { return dump == nullptr || dump->empty(); }

// Tests a node before its children, so the first match in tree order wins. The start node is
// tested too, which lets a search begun at a group find that group itself.
template <typename Fn>
Library* findNode(Library* node, const Fn& matches)
{
    if (matches(node))
        return node;
    for (Library* child : node->children)
        if (Library* found = findNode(child, matches))
            return found;
    return nullptr;
}

// The callback can't stop the walk: a search for the first hit keeps a flag and returns at once
// for the remaining groups. Nothing below a bank group is visited.
template <typename Fn>
void forEachBankGroup(Library* node, const Fn& fn)
{
    if (node->type() == Library::BankGroup) {
        fn(static_cast<BankPatchGroup*>(node));
        return;
    }
    for (Library* child : node->children)
        forEachBankGroup(child, fn);
}

long long bytesLeft(const Archive& archive) { return archive.size() - archive.pos(); }

// Checks that a whole dump record (length, data, comment) lies ahead
// without moving the read position.
bool wholeRecordAhead(Archive& archive)
{
    const long long start = archive.pos();
    // The smallest record takes 5 bytes: a 4-byte data length of zero and one byte for the comment
    // length.
    const long long left = bytesLeft(archive);
    if (left < 5)
        return false;
    const long long length = archive.readValue_LE(4);
    // Tested before the seek, so the comment byte is read only if it exists. With 20 bytes left
    // and a length of 12, 12 <= 15 holds, and the comment may then have up to 3 bytes, which fills
    // the 20 exactly.
    bool fits = length <= left - 5;
    if (fits) {
        archive.seek(start + 4 + length);
        const long long comment = archive.readBYTE();
        fits = comment <= left - 5 - length;
    }
    // Goes back on success as well as on failure, since callers read the record again from its
    // start.
    archive.seek(start);
    return fits;
}

// Reads a 4-byte count; false when fewer than 4 bytes are left.
bool readCount(Archive& archive, uint32_t& count)
{
    if (bytesLeft(archive) < 4)
        return false;
    count = archive.readValue_LE(4);
    return true;
}

// Has the layout of a record without data or comment, so a null slot still reads back as one
// record and the rows after it keep their places.
void writeEmptyRecord(Archive& archive)
{
    archive.writeValue_LE(0, 4);
    archive.writeBYTE(0);
}

} // namespace

// ---------------------------------------------------------------------------
// Library
// ---------------------------------------------------------------------------

Library::~Library() = default;

// The text and width tables below are indexed up to these counts, so a larger count here needs
// longer tables there.
int Library::columns() const
{
    switch (type()) {
    case BankGroup:
    case TypeGroup: return 4;
    case BankFolder: return 3;
    case TypeFolder: return 2;
    case OtherFolder: return 1;
    default: return 0;
    }
}

std::string Library::headerText(int column) const
{
    // The qualified call checks against this class's own counts, which fit the tables below,
    // whatever a derived class may answer.
    if (column < 0 || column >= Library::columns())
        return {};
    switch (type()) {
    case BankGroup:
    case TypeGroup: {
        if (column == 2) {
            const auto* group = static_cast<const PatchGroup*>(this);
            // Whether this type has categories is asked of a temporary dump, because the group
            // itself may hold none. Without a device the column stays untitled.
            std::unique_ptr<PatchDump> probe = device() ? device()->createPatchDump(group->dumpType()) : nullptr;
            return probe && probe->paramCategory(false).hasAddress() ? "Category" : "";
        }
        // The third text is a placeholder, as column 2 has already returned.
        static const char* const texts[] = {"Name", "Number", "", "Comments"};
        return texts[column];
    }
    case BankFolder: {
        static const char* const texts[] = {"Bank", "MSB/LSB", "Patches"};
        return texts[column];
    }
    case TypeFolder: return column == 0 ? "Folder" : "Patches";
    default: return "Folder";
    }
}

int Library::headerWidth(int column) const
{
    if (column < 0 || column >= Library::columns())
        return 0;
    switch (type()) {
    case BankGroup:
    case TypeGroup: {
        static const int widths[] = {196, 105, 105, 0};
        return widths[column];
    }
    case BankFolder: {
        static const int widths[] = {196, 100, 90};
        return widths[column];
    }
    case TypeFolder: return column == 0 ? 196 : 80;
    default: return 196;
    }
}

std::string Library::itemText(int row, int column) const
{
    const int kind = type();
    if (kind == BankGroup || kind == TypeGroup) {
        // A row out of range yields null here and so reads as an empty slot, which is why this
        // branch has no range check while the folder branch below has one.
        const PatchDump* dump = static_cast<const PatchGroup*>(this)->patchDumpAt(row);
        switch (column) {
        case 0: return dump ? dump->name() : std::string("(empty)");
        case 1:
            // Type groups count from 1, so row 0 shows 1; a bank row shows the device's own
            // program text.
            if (kind == TypeGroup)
                return qv::itos(row + 1);
            return device() ? device()->printProgram(Patch(uint32_t(static_cast<const BankPatchGroup*>(this)->bank) << 8 |
                                                           uint32_t(row & 0xFF)))
                            : std::string();
        case 2: return dump ? dump->printCategory(true) : std::string();
        case 3: return dump ? dump->comment : std::string();
        default: return {};
        }
    }
    if (row < 0 || row >= static_cast<int>(children.size()))
        return {};
    const Library* child = children[row];
    if (kind == BankFolder) {
        // A folder counts as a bank folder because of its first child alone, so a later child may
        // be of another kind. It shows just its name, and the cast below must not reach it.
        if (child->type() != BankGroup)
            return column == 0 ? child->name : std::string();
        const uint16_t bank = static_cast<const BankPatchGroup*>(child)->bank;
        MidiDevice* dev = child->device();
        switch (column) {
        case 0: return dev ? dev->printBank(bank) : child->name;
        case 1: return dev ? dev->printBankMidi(bank) : std::string();
        case 2: return qv::itos(child->itemCount());
        default: return {};
        }
    }
    if (kind == TypeFolder && column == 1)
        return qv::itos(child->itemCount());
    return column == 0 ? child->name : std::string();
}

Color Library::itemColor(int, int) const { return Color(); }
Color Library::rowBkColor(int) const { return Color(); }
int Library::getNameColumn() const { return 0; }
int Library::getNumberColumn() const { return 1; }
// Here and in the code below, a type up to TypeGroup means a patch group, and some places cast to
// PatchGroup on that test alone. A new kind of node that isn't a PatchGroup must therefore be
// numbered above TypeGroup.
int Library::getCategoryColumn() const { return type() <= TypeGroup ? 2 : -1; }
int Library::getCommentColumn() const { return type() <= TypeGroup ? 3 : -1; }
bool Library::canSort(int column) const { return type() <= TypeGroup && column != getNumberColumn(); }
bool Library::isValueColumn(int) const { return false; }
int Library::itemValue(int, const PatchDump*) const { return 0; }
std::string Library::rowMimeData(int) const { return {}; }
bool Library::onDrawItem(ui::Painter&, const ui::Rect&, int, int) { return false; }
// Does nothing by default, so bank slots stay where they are; folders pass the call on and type
// groups delete rows.
void Library::removeEmptyPatches() {}
std::string Library::editBufferName() const { return "Edit Buffer"; }
bool Library::editBufferSendPC() const { return true; }
bool Library::hasDepends() const { return true; }
bool Library::hasEditBuffer() const { return true; }
bool Library::typesCompatible(int targetType, int sourceType) const { return targetType == sourceType; }

qv::vector<std::string> Library::getBankNames(const DeviceBank* bank)
{
    qv::vector<std::string> names;
    if (bank == nullptr)
        return names;
    // The bank number is tried first and the bank's name second. If neither finds a group, the
    // device bank's own names are returned.
    Library* found = getBankPatchGroup(bank->bank);
    if (found == nullptr)
        found = getBankPatchGroup(bank->name);
    const auto* group = static_cast<const PatchGroup*>(found);
    for (int i = 0; i < static_cast<int>(bank->names.size()); ++i) {
        if (group == nullptr) {
            names << bank->names[i];
            continue;
        }
        // A group may hold fewer dumps than the bank has names.
        const PatchDump* dump = group->patchDumpAt(i);
        // A missing dump still adds a blank name, so the index into the result stays the program
        // number.
        names << (dump ? dump->fullName() : std::string());
    }
    return names;
}

Library* Library::getBankPatchGroup(uint16_t bank)
{
    return findNode(this, [bank](Library* node) {
        return node->type() == BankGroup && static_cast<BankPatchGroup*>(node)->bank == bank;
    });
}

Library* Library::getBankPatchGroup(const std::string& text)
{
    return findNode(this, [&text](Library* node) { return node->type() == BankGroup && node->name == text; });
}

Library* Library::getTypePatchGroup(int kind)
{
    return findNode(this, [kind](Library* node) {
        return node->type() == TypeGroup && static_cast<PatchGroup*>(node)->dumpType() == kind;
    });
}

Library* Library::findPatchGroupOfType(int kind)
{
    // Unlike getTypePatchGroup, this also accepts bank groups; whichever comes first in the tree
    // is returned.
    return findNode(this, [kind](Library* node) {
        return node->type() <= TypeGroup && static_cast<PatchGroup*>(node)->dumpType() == kind;
    });
}

Library* Library::findFirstLeaf()
{
    // A node without children returns itself, so the result is never null, but it may be an empty
    // folder.
    Library* node = this;
    while (!node->children.empty())
        node = node->children.front();
    return node;
}

Library* Library::getLibrary(const std::string& text)
{
    return findNode(this, [&text](Library* node) { return node->name == text; });
}

PatchDump* Library::getPatchDump(Patch patch)
{
    // The cast holds because getBankPatchGroup returns only bank groups or null. A program beyond
    // the group's rows gives null from patchDumpAt.
    auto* group = static_cast<BankPatchGroup*>(getBankPatchGroup(static_cast<uint16_t>(patch.bank())));
    return group ? group->patchDumpAt(patch.program()) : nullptr;
}

Patch Library::findPatchDump(const PatchDump* dump)
{
    // An empty dump and one that isn't found both give a default Patch.
    if (isEmpty(dump))
        return Patch();
    // Equality means the same type and both hashes alike; the contents aren't compared. A dump
    // that lies in a bank of this library can find itself.
    const uint64_t h1 = dump->hash1();
    const uint64_t h2 = dump->hash2();
    const int kind = dump->type();
    Patch result;
    bool found = false;
    forEachBankGroup(this, [&](BankPatchGroup* group) {
        // Once something is found the flag turns the remaining groups into no-ops, so a later
        // match can't replace the first.
        if (found || group->dumpType() != kind)
            return;
        for (int row = 0; row < group->itemCount(); ++row) {
            const PatchDump* other = group->patchDumpAt(row);
            if (!isEmpty(other) && other->hash1() == h1 && other->hash2() == h2) {
                result = Patch(uint32_t(group->bank) << 8 | uint32_t(row & 0xFF));
                found = true;
                return;
            }
        }
    });
    return result;
}

Patch Library::findEmptySlotOfType(int kind)
{
    Patch result;
    bool found = false;
    forEachBankGroup(this, [&](BankPatchGroup* group) {
        if (found || group->dumpType() != kind)
            return;
        for (int row = 0; row < group->itemCount(); ++row) {
            // Null slots and emptied dumps both count as free, and the first one in tree order is
            // taken.
            if (isEmpty(group->patchDumpAt(row))) {
                result = Patch(uint32_t(group->bank) << 8 | uint32_t(row & 0xFF));
                found = true;
                return;
            }
        }
    });
    return result;
}

int Library::countNonEmptyPatches(const BankSet& set)
{
    int count = 0;
    // A bank without a group in this library adds nothing.
    for (const DeviceBank* bank : set.banks)
        if (Library* group = getBankPatchGroup(bank->bank))
            count += group->nonEmptyPatchesCount();
    return count;
}

// ---------------------------------------------------------------------------
// LibraryFolder
// ---------------------------------------------------------------------------

int LibraryFolder::itemCount() const { return static_cast<int>(children.size()); }

int LibraryFolder::type() const
{
    // Worked out at each call from the first child, so a folder's type, and with it its columns,
    // can change when children are added. An empty folder is an OtherFolder.
    if (children.empty())
        return OtherFolder;
    const int first = children.front()->type();
    return first == BankGroup ? BankFolder : first == TypeGroup ? TypeFolder : OtherFolder;
}

void LibraryFolder::clear()
{
    // The children themselves stay in the tree. Type groups lose their rows, while bank groups
    // keep their slots and lose only the contents.
    for (Library* child : children)
        child->clear();
}

int LibraryFolder::totalPatchesCount() const
{
    int count = 0;
    for (const Library* child : children)
        count += child->totalPatchesCount();
    return count;
}

int LibraryFolder::nonEmptyPatchesCount() const
{
    int count = 0;
    for (const Library* child : children)
        count += child->nonEmptyPatchesCount();
    return count;
}

void LibraryFolder::removeEmptyPatches()
{
    for (Library* child : children)
        child->removeEmptyPatches();
}

bool LibraryFolder::fromArchive(Archive& archive, const std::string& model)
{
    // Each group searches the archive from its start, so the children need not be in file order. A
    // failure stops the loop, and groups loaded before it keep what they read.
    for (Library* child : children)
        if (!child->fromArchive(archive, model))
            return false;
    return true;
}

void LibraryFolder::toArchive(Archive& archive) const
{
    for (const Library* child : children)
        child->toArchive(archive);
}

void LibraryFolder::addBankSet(const std::string& setName)
{
    MidiDevice* dev = device();
    if (dev == nullptr)
        return;
    BankSet set(dev, setName);
    for (const DeviceBank* bank : set.banks) {
        BankPatchGroup* group = dev->createBankPatchGroup(bank->bank);
        if (group == nullptr)
            continue;
        children.push_back(group);
        // Makes one blank dump per bank name, so 128 names give 128 rows. The slots must exist
        // before loading, because a bank group fills only the rows it already has.
        for (std::size_t i = 0; i < bank->names.size(); ++i)
            group->addPatchDump(nullptr, -1);
    }
}

// ---------------------------------------------------------------------------
// PatchGroup
// ---------------------------------------------------------------------------

int PatchGroup::itemCount() const { return static_cast<int>(dumps.items.size()); }
int PatchGroup::totalPatchesCount() const { return itemCount(); }

PatchDump* PatchGroup::patchDumpAt(int row) const
{
    // Null has two meanings, a row out of range or a slot without a dump, and callers treat them
    // alike.
    return row >= 0 && row < itemCount() ? dumps.items[row] : nullptr;
}

PatchDump* PatchGroup::addPatchDump(PatchDump* dump, int row)
{
    // A transfer hands its patches to the GUI thread, which paints the list.
    assert(librarian::mayChangeLibrary());
    // A null asks for a blank dump of the group's type, which the list then holds. Without a
    // device the null itself is stored as an empty slot.
    if (dump == nullptr && device() != nullptr)
        dump = device()->createPatchDump(m_type).release();
    // A row equal to the count is still valid: with 3 rows, row 3 inserts at the end. Negative and
    // larger rows append.
    if (row < 0 || row > itemCount())
        dumps.items.push_back(dump);
    else
        dumps.items.insert(dumps.items.begin() + row, dump);
    return dump;
}

bool PatchGroup::reorganize(int& position, const qv::vector<int>& rows)
{
    assert(librarian::mayChangeLibrary());
    return qv::reorganize(dumps, position, rows);
}

bool PatchGroup::recordFits(Archive& archive)
{
    return wholeRecordAhead(archive);
}

bool PatchGroup::skipGroup(Archive& archive)
{
    uint32_t count = 0;
    if (!readCount(archive, count))
        return false;
    for (uint32_t i = 0; i < count; ++i) {
        // Checked per record, so a count or length larger than the data ends in false instead of a
        // seek past the end. The position is then left at the record that didn't fit.
        if (!PatchGroup::recordFits(archive))
            return false;
        // With 10 data bytes and a 3-byte comment, the two seeks and reads pass 4 + 10 + 1 + 3 =
        // 18 bytes.
        const long long length = archive.readValue_LE(4);
        archive.seek(archive.pos() + length);
        const int comment = archive.readBYTE();
        archive.seek(archive.pos() + comment);
    }
    return true;
}

bool PatchGroup::readDumps(Archive& archive, const std::string& model, int slots)
{
    uint32_t count = 0;
    if (!readCount(archive, count))
        return false;
    // A negative slot count appends all records; otherwise they go into existing rows. With 128
    // slots, a count of 200 reads 128 records, and a count of 100 leaves rows 100 to 127
    // untouched. Surplus records aren't skipped, so the archive may end up inside the group, which
    // is why the callers stop searching after this.
    const bool append = slots < 0;
    const uint32_t rows = append ? count : std::min<uint32_t>(count, static_cast<uint32_t>(slots));
    for (uint32_t row = 0; row < rows; ++row) {
        if (!PatchGroup::recordFits(archive))
            return false;
        // Owns a new dump until it is in the list, so the early returns below free it.
        std::unique_ptr<PatchDump> made;
        // Filling reuses the dump already in the row and makes a new one only where the slot is
        // null; appending makes one per record.
        PatchDump* dump = append ? nullptr : patchDumpAt(static_cast<int>(row));
        if (dump == nullptr) {
            made = device() ? device()->createPatchDump(m_type) : nullptr;
            if (!made)
                return false;
            dump = made.get();
        }
        // Rows read before a failure stay in the group.
        if (!dump->fromArchive(archive, model))
            return false;
        if (append)
            dumps.items.push_back(made.release());
        else if (made)
            dumps.items[row] = made.release();
    }
    return true;
}

void PatchGroup::writeDumps(Archive& archive) const
{
    // The count includes null slots, so the loop must write a record for each of them too.
    archive.writeValue_LE(static_cast<uint32_t>(itemCount()), 4);
    for (const PatchDump* dump : dumps.items) {
        if (dump)
            dump->toArchive(archive);
        else
            writeEmptyRecord(archive);
    }
}

// ---------------------------------------------------------------------------
// TypePatchGroup
// ---------------------------------------------------------------------------

int TypePatchGroup::type() const { return TypeGroup; }
void TypePatchGroup::clear() { dumps.items.deleteAll(); }
// Counts rows without looking into them, so emptied dumps are included until removeEmptyPatches
// runs.
int TypePatchGroup::nonEmptyPatchesCount() const { return itemCount(); }

void TypePatchGroup::removeEmptyPatches()
{
    assert(librarian::mayChangeLibrary());
    // Rows are collected first and deleted in one call, since deleting inside the loop would shift
    // the rows still to be tested. Null rows are left in place.
    qv::vector<int> rows;
    for (int row = 0; row < itemCount(); ++row)
        if (dumps.items[row] != nullptr && dumps.items[row]->empty())
            rows << row;
    dumps.items.deleteItems(rows);
}

void TypePatchGroup::onLoadName() {}

bool TypePatchGroup::fromArchive(Archive& archive, const std::string& model)
{
    // Cleared before the search, so an archive that lacks this group leaves it empty and still
    // counts as success.
    clear();
    archive.seek(0);
    // The leading string isn't used here; reading it moves the position to the first group.
    archive.read_mfc_string();
    for (;;) {
        const long long left = bytesLeft(archive);
        if (left < 1)
            return true;
        // The bytes left were counted before this byte was read, hence the 1 subtracted below:
        // with 10 left, the name can have at most 9.
        const int length = archive.readBYTE();
        // The end of the data or a name cut short: no record here.
        if (length == 0 || length > left - 1)
            return true;
        const std::string key(reinterpret_cast<const char*>(archive.readData(length).data()), length);
        // Besides its own name, a group accepts one other key in two cases: "Voices" fills "Normal
        // Voices" and "Sound Library" fills "Program Library".
        if (key == name || (key == "Voices" && name == "Normal Voices") ||
            (key == "Sound Library" && name == "Program Library")) {
            onLoadName();
            return loadGroup(archive, model);
        }
        // The position is just behind the name, where skipGroup expects the record count.
        if (!skipGroup(archive))
            return false;
    }
}

bool TypePatchGroup::loadGroup(Archive& archive, const std::string& model)
{
    return readDumps(archive, model, -1);
}

void TypePatchGroup::toArchive(Archive& archive) const
{
    archive.write_mfc_string(qv::utf8_prefix(name, 255));
    writeDumps(archive);
}

std::string TypePatchGroup::printNames() const
{
    std::string text = qv::sprintf("%s\n\n", name);
    for (int row = 0; row < itemCount(); ++row) {
        const PatchDump* dump = patchDumpAt(row);
        if (!isEmpty(dump))
            text += qv::sprintf("%4d\t\t%s\t\t%s\n", row + 1, dump->fullName(), dump->comment);
    }
    return text + "\n";
}

// ---------------------------------------------------------------------------
// BankPatchGroup
// ---------------------------------------------------------------------------

BankPatchGroup::BankPatchGroup(MidiDevice* device, uint16_t bank)
    : PatchGroup(device, device ? device->printBank(bank) : std::string(), device ? device->bankType(bank) : -1),
      bank(bank)
{
}

int BankPatchGroup::type() const { return BankGroup; }

void BankPatchGroup::clear()
{
    // The dumps stay in the list, because a row is also the program number. The qualified call
    // runs BulkDump's own clear even if the dump's class overrides it.
    for (PatchDump* dump : dumps.items)
        if (dump)
            dump->BulkDump::clear();
}

int BankPatchGroup::nonEmptyPatchesCount() const
{
    int count = 0;
    for (const PatchDump* dump : dumps.items)
        count += isEmpty(dump) ? 0 : 1;
    return count;
}

std::string BankPatchGroup::rowMimeData(int row) const
{
    // The packed patch number as decimal text: bank 2, row 3 is 2 * 256 + 3 and gives "515".
    return qv::itos(static_cast<long long>(uint32_t(bank) << 8 | uint32_t(row & 0xFF)));
}

bool BankPatchGroup::fromArchive(Archive& archive, const std::string& model)
{
    clear();
    archive.seek(0);
    archive.read_mfc_string();
    for (;;) {
        // A key takes 2 bytes and must have something behind it, so with 2 or fewer left the bank
        // isn't in the archive. That is no failure; the slots simply stay cleared.
        if (bytesLeft(archive) <= 2)
            return true;
        const uint16_t key = static_cast<uint16_t>(archive.readValue_LE(2));
        if (key == bank)
            return loadGroup(archive, model);
        if (!skipGroup(archive))
            return false;
    }
}

bool BankPatchGroup::loadGroup(Archive& archive, const std::string& model)
{
    // Passing the current row count as the limit means loading never adds rows, so the bank keeps
    // its size whatever the archive holds.
    return readDumps(archive, model, itemCount());
}

void BankPatchGroup::toArchive(Archive& archive) const
{
    // This number is the key fromArchive searches for; type groups are keyed by name instead.
    archive.writeValue_LE(bank, 2);
    writeDumps(archive);
}

std::string BankPatchGroup::printNames() const
{
    std::string text = qv::sprintf("%s\n\n", name);
    for (int row = 0; row < itemCount(); ++row) {
        const PatchDump* dump = patchDumpAt(row);
        // Empty slots are left out, but the others keep their numbers, which come from the row and
        // not from a running count.
        if (isEmpty(dump))
            continue;
        const std::string number =
            device() ? device()->printProgram(Patch(uint32_t(bank) << 8 | uint32_t(row & 0xFF))) : qv::itos(row);
        text += qv::sprintf("%12s\t\t%s\t\t%s\n", number, dump->fullName(), dump->comment);
    }
    return text + "\n";
}

// ---------------------------------------------------------------------------
// PatchGroupList
// ---------------------------------------------------------------------------

void PatchGroupList::load(Library* node)
{
    if (node == nullptr)
        return;
    // Collects patch groups in tree order without looking below them; the type test is what makes
    // the cast valid.
    if (node->type() <= Library::TypeGroup) {
        *this << static_cast<PatchGroup*>(node);
        return;
    }
    for (Library* child : node->children)
        load(child);
}

namespace librarian {

void InstallBankPatchGroupFactory()
{
    // The hook returns a newly allocated group as a raw pointer, so whoever calls it takes over
    // the ownership.
    MidiDevice::bankPatchGroupFactory = [](MidiDevice* device, uint16_t bank) -> BankPatchGroup* {
        return new BankPatchGroup(device, bank);
    };
}

} // namespace librarian
