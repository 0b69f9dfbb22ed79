#pragma once
// The librarian's tree of patches. Every node is a Library: a LibraryFolder
// holds child nodes in order; a PatchGroup holds one PatchDump per row. A
// BankPatchGroup mirrors one bank of the instrument (one dump per program
// slot, never null, emptied but never removed); a TypePatchGroup is a free
// list of patches of one kind. Each node is also the model of the list that
// shows it (columns, headers, cell texts).
//
// Patches travel as 32-bit values: program in bits 0-7, bank (MSB << 8 | LSB)
// in bits 8-23; 0xFFFFFF is no patch. A null dump in a group counts as an
// empty row everywhere.
#include "core/Color.h"
#include "core/ChangeTracker.h"
#include "core/Vector.h"
#include "midi/MidiClient.h"
#include "midi/MidiMessage.h"
#include "midi/PatchDump.h"

#include <cstdint>
#include <string>

class Archive;
class BankSet;
template <class Item>
class Duplicates;
struct PatchDumpItem;
class DeviceBank;
class MidiDevice;
// PatchDump is complete here: the group lists own and delete their dumps.
namespace ui {
class Painter;
struct Rect;
} // namespace ui

class Library : public MidiDeviceClient
{
public:
    // Node kinds, as type() returns them.
    enum Kind { BankGroup = 0, TypeGroup = 1, BankFolder = 2, TypeFolder = 3, OtherFolder = 4 };

    Library(MidiDevice* device, std::string name) : MidiDeviceClient(device), name(std::move(name)) {}
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;
    // Deletes the children in order.
    ~Library() override;

    virtual int itemCount() const = 0;
    // List texts.
    virtual int columns() const;
    virtual std::string headerText(int column) const;
    virtual int headerWidth(int column) const;
    virtual std::string itemText(int row, int column) const;
    virtual Color itemColor(int row, int column) const;
    virtual Color rowBkColor(int row) const;
    virtual int getNameColumn() const;
    virtual int getCategoryColumn() const;
    virtual int getNumberColumn() const;
    virtual int getCommentColumn() const;
    virtual bool canSort(int column) const;
    virtual bool isValueColumn(int column) const;
    virtual int itemValue(int column, const PatchDump* dump) const;
    virtual std::string rowMimeData(int row) const;
    // False: the list draws the cell itself.
    virtual bool onDrawItem(ui::Painter& painter, const ui::Rect& rect, int row, int column);
    virtual int type() const = 0;
    virtual void clear() = 0;
    virtual int totalPatchesCount() const = 0;
    virtual int nonEmptyPatchesCount() const = 0;
    virtual void removeEmptyPatches();
    // Reads this node's records from a library file written for `model`;
    // false when the file is damaged.
    virtual bool fromArchive(Archive& archive, const std::string& model) = 0;
    virtual void toArchive(Archive& archive) const = 0;
    // Adds every patch holding data of the subtree, in tree and row order.
    virtual void calcDuplicates(Duplicates<PatchDumpItem>& duplicates) = 0;
    virtual std::string editBufferName() const;
    virtual bool editBufferSendPC() const;
    virtual bool hasDepends() const;
    virtual bool hasEditBuffer() const;
    virtual bool typesCompatible(int targetType, int sourceType) const;
    // One name per program of the bank: the library's names when it holds
    // the bank (by number, else by name), else the bank's own.
    virtual qv::vector<std::string> getBankNames(const DeviceBank* bank);

    // Depth-first pre-order searches; null when nothing matches.
    Library* getBankPatchGroup(uint16_t bank);
    Library* getBankPatchGroup(const std::string& name);
    Library* getTypePatchGroup(int type);
    Library* findPatchGroupOfType(int type);
    // The first node without children (never null).
    Library* findFirstLeaf();
    Library* getLibrary(const std::string& name);
    // The dump of a patch in the first bank group of its bank; null when that
    // group has no such row or there is no group.
    PatchDump* getPatchDump(Patch patch);
    // The first non-empty slot of a bank group of the dump's type with the
    // same content; no patch for a null or empty dump or when none.
    Patch findPatchDump(const PatchDump* dump);
    // The first empty slot of a bank group of that type; no patch when none.
    Patch findEmptySlotOfType(int type);
    int countNonEmptyPatches(const BankSet& set);

    std::string name;
    qv::ptr_vector<Library> children;
};

class LibraryFolder : public Library
{
public:
    using Library::Library;

    int itemCount() const override;
    int type() const override;
    void clear() override;
    int totalPatchesCount() const override;
    int nonEmptyPatchesCount() const override;
    void removeEmptyPatches() override;
    bool fromArchive(Archive& archive, const std::string& model) override;
    void toArchive(Archive& archive) const override;
    void calcDuplicates(Duplicates<PatchDumpItem>& duplicates) override;

    // Appends a bank group of empty patches for each bank of the device's
    // bank set `setName`.
    void addBankSet(const std::string& setName);
};

class PatchGroup : public Library
{
public:
    PatchGroup(MidiDevice* device, std::string name, int type) : Library(device, std::move(name)), m_type(type) {}

    int itemCount() const override;
    int totalPatchesCount() const override;
    void calcDuplicates(Duplicates<PatchDumpItem>& duplicates) override;

    // The dump at the row; null outside the list.
    PatchDump* patchDumpAt(int row) const;
    // Inserts the dump before `row` (-1 appends); a null dump is replaced
    // by a new empty dump of the group's type. The group owns it.
    PatchDump* addPatchDump(PatchDump* dump, int row);
    // Moves the dumps at `rows` to `position` as one block in their order
    // and records the changes; `position` becomes the block's first row.
    // True when any dump moved.
    bool reorganize(int& position, const qv::vector<int>& rows);
    // The dump type of every patch of the group.
    int dumpType() const { return m_type; }

    virtual std::string printNames() const = 0;

    // Passes over a record's count and dumps (the key is read); false when
    // the record runs past the end of the data.
    static bool skipGroup(Archive& archive);
    // Whether a whole dump record (4-byte length, data, comment) lies ahead;
    // the read position stays.
    static bool recordFits(Archive& archive);

    ChangeTracker<PatchDump> dumps;

protected:
    // Reads up to `slots` dump records of a record whose key is read (-1:
    // as many as the count says, appended); false on damaged data.
    bool readDumps(Archive& archive, const std::string& model, int slots);
    void writeDumps(Archive& archive) const;

private:
    int m_type;
};

class TypePatchGroup : public PatchGroup
{
public:
    using PatchGroup::PatchGroup;

    int type() const override;
    void clear() override;
    int nonEmptyPatchesCount() const override;
    void removeEmptyPatches() override;
    bool fromArchive(Archive& archive, const std::string& model) override;
    void toArchive(Archive& archive) const override;
    std::string printNames() const override;
    // Called when the group has found its record, before its dumps are read.
    virtual void onLoadName();
    virtual bool loadGroup(Archive& archive, const std::string& model);
};

class BankPatchGroup : public PatchGroup
{
public:
    // Named by the device's bank text, of the device's dump type for the bank.
    BankPatchGroup(MidiDevice* device, uint16_t bank);

    int type() const override;
    void clear() override;
    int nonEmptyPatchesCount() const override;
    std::string rowMimeData(int row) const override;
    bool fromArchive(Archive& archive, const std::string& model) override;
    void toArchive(Archive& archive) const override;
    std::string printNames() const override;
    bool loadGroup(Archive& archive, const std::string& model);

    uint16_t bank;
};

// Every patch group of a subtree in depth-first pre-order (not owning).
class PatchGroupList : public qv::vector<PatchGroup*>
{
public:
    PatchGroupList() = default;
    explicit PatchGroupList(Library* root) { load(root); }
    // Appends the groups of the subtree.
    void load(Library* node);
};

namespace librarian {
// Installs new BankPatchGroup as the device's default bank group maker.
void InstallBankPatchGroupFactory();
// False on the worker thread of a transfer with the instrument, which hands
// its patches to the GUI thread instead of changing the library itself.
bool mayChangeLibrary();
} // namespace librarian
