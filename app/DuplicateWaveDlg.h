#pragma once
// The duplicate waveform finder: waveforms of one file with equal names and
// keybank counts are grouped, the largest of each group kept and the others
// ticked; the dialog lets the user change the ticks and deletes the ticked
// waveforms. A ticked waveform whose samples equal those of a kept member of
// its group hands its performances over to that member first, so that no
// performance loses its sound to a copy being removed.
#include "core/Vector.h"
#include "ui/Dialog.h"
#include "ui/Duplicates.h"
#include "ui/NComposite.h"
#include "ui/NListView.h"

#include <cstdint>
#include <string>

class X7_Document;
class XS_Wave;

namespace ui {
class Button;
class Label;
}

// One waveform of the finder.
struct WaveItem
{
    XS_Wave* wave = nullptr;
    // A performance without its data may play it (X7_Document::lostPlayers):
    // it may be kept for its group, but nothing ticks or removes it.
    bool leftAlone = false;

    // The standard hash of the name, and the keybank count.
    uint64_t hash1() const;
    int hash2() const;
    // Equal names and keybank counts; the samples are not compared.
    bool sameAs(const WaveItem& other) const;
    // Waveforms without data take no part.
    bool isEmpty() const;
};

// Whether two waveforms hold the same keybanks: per keybank the same rate,
// channels, bit depth, format, sample bytes, key and velocity ranges, level,
// pan, root key, tuning, play mode and points.
bool SameWaveContent(const XS_Wave& a, const XS_Wave& b);

// Every waveform with data of the document, largest total sample size first,
// equal sizes by name (natural order), then by bank and slot; a waveform
// without all of its data (XS_Wave::dataMissing) is left out, and one that a
// performance without its data may play is marked left alone.
void FindDuplicateWaves(const X7_Document& document, Duplicates<WaveItem>& table);

// The groups the finder's table gives, as they are offered for removal: the
// waveforms left alone are not ticked, and a group none of whose members
// may be removed is not offered. Groups are numbered anew from 1. Returns
// how many groups were not offered.
int OfferDuplicates(const Duplicates<WaveItem>& table, DuplicateItems<WaveItem>& offered);

// What the waveform clean-ups leave alone in a damaged file, in one line
// ("Left alone because this file is damaged: 2 Waveforms with lost keybanks
// or sample data, and 1 Waveform that performances with lost data may
// play"); empty when they leave nothing alone.
std::string WavesLeftAlone(const X7_Document& document);

// Points every performance reference to a marked entry at an unmarked member
// of its group that holds the same samples (`onlyFirst`: at the group's first
// member only). Returns the marked entries that were taken over that way.
qv::vector<int> RemapIdenticalDuplicates(X7_Document& document, const DuplicateItems<WaveItem>& entries,
                                         const qv::vector<int>& marked, bool onlyFirst);

// The duplicate pass of "Remove Unused Waveforms": the entries offered
// ticked (OfferDuplicates) are deleted when they equal their group's first
// member, after their users were moved to it; the others stay. Returns how
// many were deleted.
int RemoveIdenticalDuplicateWaves(X7_Document& document);

class DuplicateWaveListView : public NListView
{
public:
    DuplicateWaveListView(ui::Window& window, X7_Document* document);

    // The groups of the table as rows (no progress dialog).
    void setData(Duplicates<WaveItem>& table);

    int rows() const override { return static_cast<int>(items.size()); }
    int columns() const override { return 4; }
    std::string headerText(int column) const override;
    std::string itemText(int row, int column) const override;
    int modelColumnWidth(int column) const override;
    std::optional<Color> rowBkColor(int row) const override;
    bool isItemChecked(int row, int column) const override;
    // A waveform left alone is never ticked.
    void setItemChecked(int row, int column, bool value) override;
    bool isColumnCheckable(int column) const override { return column == 0; }

    X7_Document* document = nullptr;
    DuplicateItems<WaveItem> items;
    // The groups found whose every member was left alone, and so not shown.
    int groupsLeftAlone = 0;
};

class DuplicateWaveDlg : public ui::Dialog
{
public:
    DuplicateWaveDlg(X7_Document* document, WindowId parent);
    ~DuplicateWaveDlg() override;

    // The groups offered (OfferDuplicates); when there is none, shows "No
    // duplicates found", or how many groups a damaged file left alone, with
    // what was left alone and why, and answers false.
    bool setData(Duplicates<WaveItem>& table);
    // Ticks every member of a group but the first and those left alone.
    void selectAll();
    void selectNone();
    // OK with ticked waveforms asks first; Yes deletes them.
    bool done(int result) override;

    DuplicateWaveListView* list() const { return m_list->native(); }
    ui::Button* selectAllButton() const { return m_selectAll; }
    ui::Button* selectNoneButton() const { return m_selectNone; }
    // Under the list: what was left alone in a damaged file (none for
    // another file).
    ui::Label* leftAloneLabel() const { return m_leftAlone; }

private:
    X7_Document* m_document = nullptr;
    ui::NComposite<DuplicateWaveListView>* m_list = nullptr;
    ui::Button* m_selectAll = nullptr;
    ui::Button* m_selectNone = nullptr;
    ui::Label* m_leftAlone = nullptr;
};
