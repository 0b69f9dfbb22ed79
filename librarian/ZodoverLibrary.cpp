/*
 * Provides the Zodover library nodes: bank groups for performances and live sets, a free
 * performance list, and two roots that import library files. The performance groups translate a
 * column index into a Column value through a table, and text, width, sort value and drawing are
 * chosen by that value. Both imports follow one path: readModel accepts or rejects the file,
 * readRecord takes one record, and loadRecord fills a dump and translates it to the dump's model.
 * InstallZodoverLibrary hands the constructors to the device class and has to run before the
 * device is asked for these nodes.
 */
#include "librarian/ZodoverLibrary.h"

#include "core/Archive.h"
#include "core/Formatter.h"
#include "core/MessageBoxes.h"
#include "core/NumberText.h"
#include "midi/MidiDevice.h"
#include "midi/zodover/Zodover.h"
#include "midi/zodover/Zodover_Dump.h"
#include "ui/Geometry.h"
#include "ui/Image.h"
#include "ui/Painter.h"
#include "ui/WaitCursor.h"

#include <array>
#include <memory>
#include <span>

namespace {

using Column = PerformanceColumn;

// The array order is the order on screen. The column getters search these arrays, so moving an
// entry moves its text, width and drawing together.
constexpr std::array<Column, 7> kBankColumns = {Column::Name,  Column::Number,    Column::Category, Column::Parts,
                                                Column::Morph, Column::Waveforms, Column::Comments};
// A free list has no bank positions, so Number is left out and the later columns move up by one:
// Category is 2 in a bank but 1 here.
constexpr std::array<Column, 6> kListColumns = {Column::Name,  Column::Category,  Column::Parts,
                                                Column::Morph, Column::Waveforms, Column::Comments};

// Leaves `which` untouched when the index is out of range, so callers may read it only after a
// true result.
template <std::size_t N>
bool columnOf(const std::array<Column, N>& columns, int column, Column& which)
{
    if (column < 0 || column >= static_cast<int>(N))
        return false;
    which = columns[static_cast<std::size_t>(column)];
    return true;
}

// The reverse of columnOf; -1 says that the table lacks the column, as with Number in the free
// list.
template <std::size_t N>
int indexOf(const std::array<Column, N>& columns, Column which)
{
    for (std::size_t i = 0; i < N; ++i)
        if (columns[i] == which)
            return static_cast<int>(i);
    return -1;
}

std::string headerOf(Column which)
{
    switch (which) {
    case Column::Name: return "Name";
    case Column::Number: return "Number";
    case Column::Category: return "Category";
    case Column::Parts: return "Parts";
    case Column::Morph: return "Morph";
    case Column::Waveforms: return "Waveforms";
    case Column::Comments: return "Comments";
    }
    return {};
}

// The default widths of the list texts: 196 for the name, 0 for the
// comments that fill the rest.
int widthOf(Column which)
{
    switch (which) {
    case Column::Name: return 196;
    case Column::Number: return 68;
    case Column::Category: return 119;
    case Column::Parts: return 74;
    case Column::Morph: return 54;
    case Column::Waveforms: return 119;
    case Column::Comments: return 0;
    }
    return 0;
}

// Gives null both for a null dump and for a dump of another type, so one check by the caller
// covers both cases.
const Performance_Dump* performanceOf(const PatchDump* dump)
{
    return dynamic_cast<const Performance_Dump*>(dump);
}

// No active parts gives a blank cell, one gives "Single", and three gives "3".
std::string partsText(const PatchDump* dump)
{
    const Performance_Dump* performance = performanceOf(dump);
    const int parts = performance != nullptr ? performance->activeParts() : 0;
    if (parts == 0)
        return {};
    return parts == 1 ? std::string("Single") : qv::itos(parts);
}

// Packs bank and row the same way as VoicesListView::patchAt: bank 1, row 3 is 0x103.
Patch patchOf(uint16_t bank, int row)
{
    return Patch(uint32_t(bank) << 8 | uint32_t(row & 0xFF));
}

// The text of one performance cell; `bank` -1 for a free list.
std::string performanceText(const PatchGroup& group, int bank, int row, Column which)
{
    const PatchDump* dump = group.patchDumpAt(row);
    if (dump == nullptr)
        return {};
    switch (which) {
    case Column::Name: return dump->name();
    case Column::Number:
        // A program number needs both a bank and a device to format it; without either the cell
        // stays blank.
        return bank >= 0 && group.device() != nullptr ? group.device()->printProgram(patchOf(uint16_t(bank), row))
                                                      : std::string();
    case Column::Category: return dump->printCategory(true);
    case Column::Parts: return partsText(dump);
    // Blank as text because drawMorph paints this cell.
    case Column::Morph: return {};
    case Column::Waveforms: {
        const Performance_Dump* performance = performanceOf(dump);
        return performance != nullptr ? print_waveforms(*performance) : std::string();
    }
    case Column::Comments: return dump->comment;
    }
    return {};
}

// The number behind partsText. Zero stands for a performance without active parts as well as for a
// missing or different dump.
int partsValue(const PatchDump* dump)
{
    const Performance_Dump* performance = performanceOf(dump);
    return performance != nullptr ? performance->activeParts() : 0;
}

bool drawMorph(const PatchGroup& group, ui::Painter& painter, const ui::Rect& rect, int row)
{
    if (const Performance_Dump* performance = performanceOf(group.patchDumpAt(row)))
        draw_morph<ui::Image>(painter, rect, *performance);
    // True even when there was nothing to paint, which keeps the list from running its standard
    // drawing on the cell.
    return true;
}

// Does nothing; it lets the progress code call a function even when no hook has been set.
void noProgress(const std::string&, bool) {}

// Ties a progress display to a scope: the constructor reports the start and the destructor the
// end, so a break, a return or an exception still closes it. Copying is disabled because a copy's
// destructor would report a second end.
class ImportProgress
{
public:
    explicit ImportProgress(const std::string& title) : m_title(title) { report(true); }
    ~ImportProgress() { report(false); }
    ImportProgress(const ImportProgress&) = delete;
    ImportProgress& operator=(const ImportProgress&) = delete;

private:
    void report(bool running) const
    {
        // The hook is looked up at each report, and a null hook falls back to the function that
        // does nothing.
        ImportProgressFunction progress = g_importProgress != nullptr ? g_importProgress : &noProgress;
        progress(m_title, running);
    }
    std::string m_title;
};

long long bytesLeft(const Archive& archive)
{
    return archive.size() - archive.pos();
}

// Reads the model a file was made for; false (after the error box) when the
// device does not accept it.
bool readModel(Archive& archive, MidiDevice* device, std::string& model)
{
    model = archive.read_mfc_string();
    // A null device is rejected like an unknown model. The model text is filled in either way, but
    // callers use it only after a true result.
    if (device != nullptr && device->validModel(model))
        return true;
    qv::error("This is not a valid library", "Error");
    return false;
}

// The data is a view that does not own its bytes, so a record has to be used while their storage
// lasts. Both imports load it within the loop pass that read it. The comment is a string of its
// own.
struct Record
{
    std::span<const unsigned char> data;
    std::string comment;
};

// Reads one patch record; false, with the position unchanged, when the data
// does not hold the whole record.
bool readRecord(Archive& archive, Record& record)
{
    // Checked before the first read, which is what leaves the position unchanged on failure. A
    // record is a 4-byte little-endian size, that many bytes of data, and a comment string.
    if (!PatchGroup::recordFits(archive))
        return false;
    const long long size = archive.readValue_LE(4);
    record.data = archive.readData(size);
    record.comment = archive.read_mfc_string();
    return true;
}

// Loads the record into the dump, made for the file's `model`.
void loadRecord(PatchDump& dump, const Record& record, const std::string& model)
{
    // The bytes go in first because the translation from the file's model to the dump's own works
    // on loaded data. The comment is stored beside the data in the file, so it is set separately.
    dump.fromBuffer(std::span<const uint8_t>(record.data.data(), record.data.size()));
    dump.translateDump(model, dump.selfModel());
    dump.comment = record.comment;
}

} // namespace

// Called with the title and true when an import starts, and with the same title and false when it
// ends.
ImportProgressFunction g_importProgress = &noProgress;

// ---------------------------------------------------------------------------
// MixPatchGroup
// ---------------------------------------------------------------------------

int MixPatchGroup::columns() const { return static_cast<int>(kBankColumns.size()); }

std::string MixPatchGroup::headerText(int column) const
{
    // Needs no initial value: columnOf sets it whenever it returns true, and it is read only then.
    Column which;
    return columnOf(kBankColumns, column, which) ? headerOf(which) : std::string();
}

int MixPatchGroup::headerWidth(int column) const
{
    Column which;
    return columnOf(kBankColumns, column, which) ? widthOf(which) : 0;
}

std::string MixPatchGroup::itemText(int row, int column) const
{
    Column which;
    return columnOf(kBankColumns, column, which) ? performanceText(*this, bank, row, which) : std::string();
}

Color MixPatchGroup::itemColor(int, int) const { return Color(); }
int MixPatchGroup::getNameColumn() const { return indexOf(kBankColumns, Column::Name); }
int MixPatchGroup::getCategoryColumn() const { return indexOf(kBankColumns, Column::Category); }
int MixPatchGroup::getNumberColumn() const { return indexOf(kBankColumns, Column::Number); }
int MixPatchGroup::getCommentColumn() const { return indexOf(kBankColumns, Column::Comments); }
bool MixPatchGroup::isValueColumn(int column) const { return column == indexOf(kBankColumns, Column::Parts); }

int MixPatchGroup::itemValue(int column, const PatchDump* dump) const
{
    return isValueColumn(column) ? partsValue(dump) : 0;
}

// The drag text is the packed patch number and the volume, both in decimal: bank 1, row 3 at
// volume 100 gives "259:100". Empty slots and other dumps give no text.
std::string MixPatchGroup::rowMimeData(int row) const
{
    const Performance_Dump* performance = performanceOf(patchDumpAt(row));
    if (performance == nullptr || performance->empty())
        return {};
    return qv::sprintf("%u:%d", patchOf(bank, row).value, performance->volume());
}

bool MixPatchGroup::onDrawItem(ui::Painter& painter, const ui::Rect& rect, int row, int column)
{
    // The column test comes first, so nothing is painted for other columns and false sends them to
    // the standard drawing.
    return column == indexOf(kBankColumns, Column::Morph) && drawMorph(*this, painter, rect, row);
}

// ---------------------------------------------------------------------------
// LivePatchGroup
// ---------------------------------------------------------------------------

namespace {
// The position in this array is the column index. The widths, the cases in itemText and the column
// getters repeat the same positions, so a new column has to be added to each of them. The bounds
// checks use the length of the headers alone, so the widths must be as long.
constexpr std::array<const char*, 3> kLiveHeaders = {"Name", "Number", "Comments"};
constexpr std::array<int, 3> kLiveWidths = {170, 68, 0};
} // namespace

int LivePatchGroup::columns() const { return static_cast<int>(kLiveHeaders.size()); }

std::string LivePatchGroup::headerText(int column) const
{
    return column >= 0 && column < columns() ? kLiveHeaders[std::size_t(column)] : "";
}

int LivePatchGroup::headerWidth(int column) const
{
    return column >= 0 && column < columns() ? kLiveWidths[std::size_t(column)] : 0;
}

std::string LivePatchGroup::itemText(int row, int column) const
{
    // A row without a dump is blank in all columns, its number included.
    const PatchDump* dump = patchDumpAt(row);
    if (dump == nullptr)
        return {};
    switch (column) {
    case 0: return dump->name();
    case 1: return device() != nullptr ? device()->printProgram(patchOf(bank, row)) : std::string();
    case 2: return dump->comment;
    default: return {};
    }
}

Color LivePatchGroup::itemColor(int, int) const { return Color(); }
int LivePatchGroup::getNameColumn() const { return 0; }
// Live sets have no category column; -1 matches no real column index.
int LivePatchGroup::getCategoryColumn() const { return -1; }
int LivePatchGroup::getNumberColumn() const { return 1; }
int LivePatchGroup::getCommentColumn() const { return 2; }

// ---------------------------------------------------------------------------
// MixTypeGroup
// ---------------------------------------------------------------------------

MixTypeGroup::MixTypeGroup(MidiDevice* device, std::string name)
    : TypePatchGroup(device, std::move(name), Zodover::PerformanceType)
{
}

int MixTypeGroup::columns() const { return static_cast<int>(kListColumns.size()); }

std::string MixTypeGroup::headerText(int column) const
{
    Column which;
    return columnOf(kListColumns, column, which) ? headerOf(which) : std::string();
}

int MixTypeGroup::headerWidth(int column) const
{
    Column which;
    return columnOf(kListColumns, column, which) ? widthOf(which) : 0;
}

std::string MixTypeGroup::itemText(int row, int column) const
{
    Column which;
    // The -1 marks a list without a bank, for which performanceText prints no program number.
    return columnOf(kListColumns, column, which) ? performanceText(*this, -1, row, which) : std::string();
}

Color MixTypeGroup::itemColor(int, int) const { return Color(); }
int MixTypeGroup::getNameColumn() const { return indexOf(kListColumns, Column::Name); }
int MixTypeGroup::getCategoryColumn() const { return indexOf(kListColumns, Column::Category); }
// Yields -1, as the free list's table has no Number entry.
int MixTypeGroup::getNumberColumn() const { return indexOf(kListColumns, Column::Number); }
int MixTypeGroup::getCommentColumn() const { return indexOf(kListColumns, Column::Comments); }
bool MixTypeGroup::isValueColumn(int column) const { return column == indexOf(kListColumns, Column::Parts); }

int MixTypeGroup::itemValue(int column, const PatchDump* dump) const
{
    return isValueColumn(column) ? partsValue(dump) : 0;
}

bool MixTypeGroup::onDrawItem(ui::Painter& painter, const ui::Rect& rect, int row, int column)
{
    return column == indexOf(kListColumns, Column::Morph) && drawMorph(*this, painter, rect, row);
}

// ---------------------------------------------------------------------------
// MoPLib_Library
// ---------------------------------------------------------------------------

MoPLib_Library::MoPLib_Library(MidiDevice* device) : MixTypeGroup(device, "Performance Library") {}

bool MoPLib_Library::hasDepends() const { return false; }

// Reads the model string, then sections made of a title, a 4-byte count and that many records, and
// adds a new dump for each usable record. The result turns true once a section's title and count
// have been read, even if the count is zero or the records break off later.
bool MoPLib_Library::importFile(const std::string& path)
{
    WaitCursor wait(true);
    Archive archive;
    if (!archive.openFileRead(path))
        return false;
    std::string model;
    if (!readModel(archive, device(), model))
        return false;
    bool imported = false;
    // A count or a record that runs past the end ends the import; what was
    // read before stays.
    bool intact = true;
    while (intact && bytesLeft(archive) > 0) {
        // Another title, or too few bytes for the count, ends the loop without undoing earlier
        // sections.
        if (archive.read_mfc_string() != "Performance Library" || bytesLeft(archive) < 4)
            break;
        const uint32_t count = archive.readValue_LE(4);
        imported = true;
        auto* group = static_cast<PatchGroup*>(getTypePatchGroup(Zodover::PerformanceType));
        // Lives for one section, so a file with two sections reports two starts and two ends.
        ImportProgress progress("Import Performance Library");
        for (uint32_t i = 0; i < count; ++i) {
            Record record;
            // The count is only an upper limit: with a count of 5 and three whole records in the
            // file, three are handled and the fourth read stops the import.
            if (!readRecord(archive, record)) {
                intact = false;
                break;
            }
            // Tested after the record has been read, so skipping it leaves the archive at the
            // start of the next one.
            if (record.data.empty() || group == nullptr || device() == nullptr)
                continue;
            std::unique_ptr<PatchDump> dump = device()->createPatchDump(group->dumpType());
            if (!dump)
                continue;
            loadRecord(*dump, record, model);
            // Until this call the unique_ptr deletes the dump if loading throws; release then
            // passes the bare pointer to the group.
            group->addPatchDump(dump.release(), -1);
        }
    }
    return imported;
}

// ---------------------------------------------------------------------------
// MoAll_Library
// ---------------------------------------------------------------------------

MoAll_Library::MoAll_Library(MidiDevice* device)
    : LibraryFolder(device, qv::sprintf("%s Library", device != nullptr ? device->modelName() : std::string()))
{
    // These two folders make the root a node with children, so VoicesListView treats it as a
    // folder to navigate, with drag and drop off.
    auto* performances = new LibraryFolder(device, "Performances");
    children.push_back(performances);
    performances->addBankSet("PERF_USER");
    auto* liveSets = new LibraryFolder(device, "Live Sets");
    children.push_back(liveSets);
    liveSets->addBankSet("LIVE_USER");
}

bool MoAll_Library::typesCompatible(int targetType, int sourceType) const
{
    return targetType == sourceType;
}

// Unlike the performance list import, this adds no dumps: it overwrites those already in the bank
// groups, matching record position to row. Sections start with a bank number instead of a title.
bool MoAll_Library::importFile(const std::string& path)
{
    WaitCursor wait(true);
    Archive archive;
    if (!archive.openFileRead(path))
        return false;
    std::string model;
    if (!readModel(archive, device(), model))
        return false;
    // Created after the model check, so a rejected file shows its error box without a progress
    // display, and one display spans all banks.
    ImportProgress progress("Import Library");
    bool imported = false;
    bool intact = true;
    // Six bytes are the section header: two for the bank and four for the count. A shorter
    // remainder is ignored.
    while (intact && bytesLeft(archive) >= 6) {
        const auto bank = static_cast<uint16_t>(archive.readValue_LE(2));
        const uint32_t count = archive.readValue_LE(4);
        imported = true;
        // A null result stays null through the cast. The records of such a bank are still read
        // below, because the next section begins right after them.
        auto* group = static_cast<PatchGroup*>(getBankPatchGroup(bank));
        for (uint32_t row = 0; row < count; ++row) {
            Record record;
            if (!readRecord(archive, record)) {
                intact = false;
                break;
            }
            // Rows past the end of the group get no dump: in a group of 128 rows, the record at
            // position 128 is read and dropped.
            PatchDump* dump = group != nullptr && row < uint32_t(group->itemCount())
                                  ? group->patchDumpAt(static_cast<int>(row))
                                  : nullptr;
            // An empty record leaves the slot's present contents and comment as they are.
            if (!record.data.empty() && dump != nullptr)
                loadRecord(*dump, record, model);
        }
    }
    return imported;
}

namespace librarian {

// Fills the two maker slots of the device class. Kind 0 is the full library with its banks, kind 1
// the free performance list, and other kinds give null. Both makers return objects created with
// new, which pass to the caller.
void InstallZodoverLibrary()
{
    Zodover::libraryMaker = [](Zodover* device, int kind) -> Library* {
        switch (kind) {
        case 0: return new MoAll_Library(device);
        case 1: return new MoPLib_Library(device);
        default: return nullptr;
        }
    };
    Zodover::groupMaker = [](Zodover* device, uint16_t bank) -> BankPatchGroup* {
        // Live set banks get the three-column group; every other bank number is treated as a
        // performance bank.
        if (Zodover::isLiveSetBank(bank))
            return new LivePatchGroup(device, bank);
        return new MixPatchGroup(device, bank);
    };
}

} // namespace librarian
