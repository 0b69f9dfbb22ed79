#pragma once
// The instrument's pieces of the patch librarian: the list columns of a bank
// of performances, of the live-set bank and of a free list of performances,
// and the two libraries the device creates (the whole instrument, and the
// performance library) with the import of their files.
#include "librarian/Library.h"

#include <cstdint>
#include <string>

class Performance_Dump;

// The columns every performance list shows, in display order; a list leaves
// out those it has no use for.
enum class PerformanceColumn { Name, Number, Category, Parts, Morph, Waveforms, Comments };

// A bank of performances (banks 0x4000-0x404F).
class MixPatchGroup : public BankPatchGroup
{
public:
    using BankPatchGroup::BankPatchGroup;

    int columns() const override;
    std::string headerText(int column) const override;
    int headerWidth(int column) const override;
    std::string itemText(int row, int column) const override;
    Color itemColor(int row, int column) const override;
    int getNameColumn() const override;
    int getCategoryColumn() const override;
    int getNumberColumn() const override;
    int getCommentColumn() const override;
    bool isValueColumn(int column) const override;
    int itemValue(int column, const PatchDump* dump) const override;
    // "<patch>:<volume>" of a row holding a performance; empty for an empty
    // row.
    std::string rowMimeData(int row) const override;
    bool onDrawItem(ui::Painter& painter, const ui::Rect& rect, int row, int column) override;
};

// The live-set bank (0x7F70).
class LivePatchGroup : public BankPatchGroup
{
public:
    using BankPatchGroup::BankPatchGroup;

    int columns() const override;
    std::string headerText(int column) const override;
    int headerWidth(int column) const override;
    std::string itemText(int row, int column) const override;
    Color itemColor(int row, int column) const override;
    int getNameColumn() const override;
    int getCategoryColumn() const override;
    int getNumberColumn() const override;
    int getCommentColumn() const override;
};

// A free list of performances.
class MixTypeGroup : public TypePatchGroup
{
public:
    MixTypeGroup(MidiDevice* device, std::string name);

    int columns() const override;
    std::string headerText(int column) const override;
    int headerWidth(int column) const override;
    std::string itemText(int row, int column) const override;
    Color itemColor(int row, int column) const override;
    int getNameColumn() const override;
    int getCategoryColumn() const override;
    int getNumberColumn() const override;
    int getCommentColumn() const override;
    bool isValueColumn(int column) const override;
    int itemValue(int column, const PatchDump* dump) const override;
    bool onDrawItem(ui::Painter& painter, const ui::Rect& rect, int row, int column) override;
};

// How the imports show their progress: called with the dialog's title and
// true when an import starts its run of one step, with false when it ends.
// The application installs the progress dialog; the default shows nothing.
using ImportProgressFunction = void (*)(const std::string& title, bool running);
extern ImportProgressFunction g_importProgress;

// The performance library: "Performance Library", a free list of
// performances without references between patches.
class MoPLib_Library : public MixTypeGroup
{
public:
    explicit MoPLib_Library(MidiDevice* device);

    bool hasDepends() const override;

    // Appends the performances of every "Performance Library" section of a
    // performance-library file. False when the file cannot be read, is made
    // for another instrument (after the error box) or holds no section.
    bool importFile(const std::string& path);
};

// The whole instrument: a folder of the user performance banks and one of
// the live-set bank.
class MoAll_Library : public LibraryFolder
{
public:
    explicit MoAll_Library(MidiDevice* device);

    bool typesCompatible(int targetType, int sourceType) const override;

    // Reads a whole-library file into the folder's bank groups: row i of a
    // bank takes record i of that bank; banks the folder lacks and empty
    // records are passed over. False when the file cannot be read, is made
    // for another instrument (after the error box) or holds no bank.
    bool importFile(const std::string& path);
};

namespace librarian {

// Lets the instrument's device make the two libraries above and the groups of
// its performance and live-set banks.
void InstallZodoverLibrary();

} // namespace librarian
