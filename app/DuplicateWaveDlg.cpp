/*
 * Finds waveforms that look like duplicates, lets the user tick copies in a dialog and deletes
 * them, or removes the identical ones without asking. FindDuplicateWaves fills a table that groups
 * by name and keybank count, and OfferDuplicates turns it into the numbered groups that the list
 * shows. Such a group is only a suspicion: SameWaveContent decides whether two members are really
 * equal. RemapIdenticalDuplicates points performances at a kept equal copy and has to run before
 * the deletion, while the old content numbers are still in use. A copy marked leftAlone may be
 * kept as a replacement but is never ticked here.
 */
#include "app/DuplicateWaveDlg.h"

#include "core/Formatter.h"
#include "core/NaturalSorter.h"
#include "core/TextConversions.h"
#include "instrument/X7_Document.h"
#include "ui/Button.h"
#include "ui/ColorSettings.h"
#include "ui/Label.h"
#include "ui/Layout.h"
#include "ui/MessageBox.h"
#include "ui/WaitCursor.h"

#include <algorithm>
#include <functional>
#include <vector>

// ---- WaveItem --------------------------------------------------------------------------

uint64_t WaveItem::hash1() const
{
    // Together with hash2 this is a cheap key: equal names and keybank counts give equal hashes,
    // as sameAs needs. An item without a waveform hashes to 0.
    return wave ? static_cast<uint64_t>(std::hash<std::string>{}(wave->name())) : 0;
}

int WaveItem::hash2() const { return wave ? static_cast<int>(wave->data.keybanks.size()) : 0; }

// Compares name and keybank count only, so two waveforms with different samples can still share a
// group.
bool WaveItem::sameAs(const WaveItem& other) const
{
    // A shared hash alone does not make two names equal.
    return wave && other.wave && hash2() == other.hash2() && wave->name() == other.wave->name();
}

bool WaveItem::isEmpty() const { return !wave || !wave->hasData(); }

// Compares the keybanks pairwise by position, so the same keybanks in another order count as
// different. The waveform names are not compared; callers here pass members of one group, where
// they already match.
bool SameWaveContent(const XS_Wave& a, const XS_Wave& b)
{
    const auto& ka = a.data.keybanks;
    const auto& kb = b.data.keybanks;
    if (ka.size() != kb.size())
        return false;
    for (std::size_t i = 0; i < ka.size(); ++i) {
        const XS_Keybank& x = *ka[i];
        const XS_Keybank& y = *kb[i];
        if (x.audio.rate != y.audio.rate || x.audio.channels != y.audio.channels || x.audio.bits != y.audio.bits ||
            x.format != y.format || x.audio.left != y.audio.left || x.audio.right != y.audio.right ||
            x.note_lo != y.note_lo || x.note_hi != y.note_hi || x.velo_lo != y.velo_lo || x.velo_hi != y.velo_hi ||
            x.volume != y.volume || x.pan != y.pan || x.note_center != y.note_center || x.xk_coarse != y.xk_coarse ||
            x.xk_fine != y.xk_fine || x.play_mode != y.play_mode || x.start_point != y.start_point ||
            x.loop_point != y.loop_point || x.end_point != y.end_point)
            return false;
    }
    return true;
}

void FindDuplicateWaves(const X7_Document& document, Duplicates<WaveItem>& table)
{
    table.clear();
    struct Entry
    {
        // The size is stored beside the waveform so that the sort need not call totalSize for
        // every comparison.
        XS_Wave* wave;
        uint64_t size;
    };
    std::vector<Entry> all;
    // A waveform without all of its data is no copy of anything: nothing
    // tells what it holds.
    for (const XS_Bank<XS_Wave>* bank : document.waves)
        for (XS_Wave* wave : bank->filled())
            if (!wave->dataMissing())
                all.push_back({wave, wave->totalSize()});
    // One that a performance without its data may play stays: that
    // performance could not be pointed at another copy.
    const X7_Document::LostPlayers lost = document.lostPlayers();
    // One stable pass with the key of the last sort first: size descending,
    // then the name, then the position the collection gave.
    const NaturalSorter<qv::SortDir::Ascending> byName;
    // Stability matters for waveforms equal in size and name: they keep the order of the banks and
    // of the slots within them.
    std::stable_sort(all.begin(), all.end(), [&](const Entry& a, const Entry& b) {
        if (a.size != b.size)
            return a.size > b.size;
        return byName(a.wave->name(), b.wave->name());
    });
    // Waveforms that must stay are still added, with leftAlone set, so that they can appear in a
    // group and serve as the copy others are replaced by.
    for (const Entry& e : all)
        table.add(WaveItem{e.wave, lost.mayPlay(*e.wave)});
}

// Copies to offered only the groups with at least one member that may be removed, and returns how
// many groups were dropped because all their members are left alone. If group 1 is wholly left
// alone and group 2 is not, offered holds the old group 2 as group 1 and the result is 1.
int OfferDuplicates(const Duplicates<WaveItem>& table, DuplicateItems<WaveItem>& offered)
{
    DuplicateItems<WaveItem> all;
    table.calculate(all, nullptr);
    offered.clear();
    int group = 0;
    int leftAlone = 0;
    for (std::size_t first = 0; first < all.size();) {
        std::size_t end = first;
        bool removable = false;
        // Relies on members of a group standing next to each other. The increment must be in the
        // left operand: after a short-circuiting "removable ||" it would be skipped once removable
        // is true, and the loop would never end.
        while (end < all.size() && all[end].group == all[first].group)
            removable = !all[end++].item.leftAlone || removable;
        if (removable) {
            ++group;
            for (std::size_t i = first; i < end; ++i) {
                DuplicateItem<WaveItem> entry = all[i];
                // Renumbering without gaps from 1 keeps the row shading alternating, since
                // rowBkColor goes by odd and even, and leaves 0 free as selectAll's "no group
                // yet".
                entry.group = group;
                entry.selected = entry.selected && !entry.item.leftAlone;
                offered.push_back(entry);
            }
        } else {
            ++leftAlone;
        }
        first = end;
    }
    return leftAlone;
}

std::string WavesLeftAlone(const X7_Document& document)
{
    // What no clean-up can judge: the waveforms the file gave without all
    // of their data, and those that performances without their data may
    // play.
    const X7_Document::LostPlayers lost = document.lostPlayers();
    int damaged = 0;
    int played = 0;
    for (const XS_Bank<XS_Wave>* bank : document.waves)
        for (const XS_Wave* wave : bank->filled()) {
            // The else keeps the two counts apart: a damaged waveform that may also be played is
            // counted as damaged only.
            if (wave->dataMissing())
                ++damaged;
            else if (lost.mayPlay(*wave))
                ++played;
        }
    std::vector<std::string> left;
    if (damaged > 0)
        left.push_back(qv::sprintf("%s with lost keybanks or sample data", PrintNounCount("Waveform", damaged)));
    if (played > 0)
        left.push_back(
            qv::sprintf("%s that performances with lost data may play", PrintNounCount("Waveform", played)));
    return left.empty() ? std::string() : "Left alone because this file is damaged: " + qx<char>::join(left, ", and ");
}

// Looks for an equal, unticked member of the same group for each marked position, and moves the
// performances over to it. Returns the positions that found one; the others are left to the
// caller. Whether a member stays is read from its tick, not from marked, so the two must agree, as
// they do when marked comes from selectedItems.
qv::vector<int> RemapIdenticalDuplicates(X7_Document& document, const DuplicateItems<WaveItem>& entries,
                                         const qv::vector<int>& marked, bool onlyFirst)
{
    qv::vector<int> takenOver;
    qv::vector<int> oldIds;
    qv::vector<int> newIds;
    for (const int m : marked) {
        // Positions outside the list are skipped, as are entries without a waveform below.
        if (m < 0 || m >= static_cast<int>(entries.size()))
            continue;
        const DuplicateItem<WaveItem>& entry = entries[static_cast<std::size_t>(m)];
        if (!entry.item.wave)
            continue;
        bool firstOfGroup = true;
        for (const DuplicateItem<WaveItem>& other : entries) {
            if (other.group != entry.group)
                continue;
            // Recorded before the checks that follow, so the group's first member uses up its
            // place even when it is ticked. With onlyFirst, a ticked first member therefore leaves
            // the group without a replacement.
            const bool first = firstOfGroup;
            firstOfGroup = false;
            // A ticked member is about to go as well and would be no use as a target. This also
            // keeps every new number from being an old one, so no replacement chains to a further
            // one.
            if (other.selected || !other.item.wave || other.item.wave == entry.item.wave || (onlyFirst && !first))
                continue;
            if (SameWaveContent(*entry.item.wave, *other.item.wave)) {
                // oldIds and newIds run in parallel: the number at one index is replaced by the
                // number at the same index in the other.
                oldIds.push_back(entry.item.wave->contentNumber());
                newIds.push_back(other.item.wave->contentNumber());
                takenOver.push_back(m);
                break;
            }
        }
    }
    // All pairs are applied in one pass over the filled performances of every bank, after the
    // search is complete.
    if (!oldIds.empty())
        for (XS_Bank<XS_Perf>* bank : document.perfs)
            for (XS_Perf* perf : bank->filled())
                perf->remapWaveforms(document.model, oldIds, newIds);
    return takenOver;
}

// Removes, without a question, the ticked copies whose content equals their group's first member,
// and returns their number. Copies that share only the name and keybank count stay, because only
// the positions the remapping returns are deleted. With nothing to remove, the document is not
// changed.
int RemoveIdenticalDuplicateWaves(X7_Document& document)
{
    Duplicates<WaveItem> table;
    FindDuplicateWaves(document, table);
    // With the advance ticks every group's first member is the unticked
    // one; a copy left alone is not ticked.
    DuplicateItems<WaveItem> entries;
    OfferDuplicates(table, entries);
    const qv::vector<int> removable = RemapIdenticalDuplicates(document, entries, entries.selectedItems(), true);
    if (removable.empty())
        return 0;
    qv::vector<XS_Wave*> waves;
    for (const int m : removable)
        waves.push_back(entries[static_cast<std::size_t>(m)].item.wave);
    document.deleteWaves(waves, true);
    return static_cast<int>(waves.size());
}

// ---- DuplicateWaveListView -------------------------------------------------------------------

DuplicateWaveListView::DuplicateWaveListView(ui::Window& window, X7_Document* document)
    : NListView(window), document(document)
{
    setColumnSizingFixed();
}

void DuplicateWaveListView::setData(Duplicates<WaveItem>& table)
{
    groupsLeftAlone = OfferDuplicates(table, items);
    updateContents(true, false);
}

std::string DuplicateWaveListView::headerText(int column) const
{
    switch (column) {
    case 0:
        return TR("No|Αρ.");
    case 1:
        return TR("Name|Όνομα");
    case 2:
        return TR("Keybanks|Keybanks");
    case 3:
        return TR("Size|Μέγεθος");
    default:
        return {};
    }
}

std::string DuplicateWaveListView::itemText(int row, int column) const
{
    if (row < 0 || row >= rows())
        return {};
    const XS_Wave* wave = items[static_cast<std::size_t>(row)].item.wave;
    // A waveform without data leaves its whole row blank.
    if (!wave || !wave->hasData())
        return {};
    switch (column) {
    case 0:
        return document ? document->printItemNumber(wave) : std::string();
    case 1:
        return wave->name();
    case 2:
        return std::to_string(wave->data.keybanks.size());
    case 3:
        return PrintMB(wave->totalSize());
    default:
        return {};
    }
}

int DuplicateWaveListView::modelColumnWidth(int column) const
{
    return column == 1 ? 0 : static_cast<int>(90 * scaleUIX());
}

std::optional<Color> DuplicateWaveListView::rowBkColor(int row) const
{
    // Even groups are shaded and odd ones keep the default, so neighbouring groups can be told
    // apart.
    if (row < 0 || row >= rows() || items[static_cast<std::size_t>(row)].group % 2 != 0)
        return std::nullopt;
    return SeparatorColor(12);
}

bool DuplicateWaveListView::isItemChecked(int row, int) const
{
    return row >= 0 && row < rows() && items[static_cast<std::size_t>(row)].selected;
}

void DuplicateWaveListView::setItemChecked(int row, int, bool value)
{
    if (row < 0 || row >= rows())
        return;
    DuplicateItem<WaveItem>& item = items[static_cast<std::size_t>(row)];
    // A copy left alone refuses the tick; the update follows in either case, so the row shows the
    // stored state.
    item.selected = value && !item.item.leftAlone;
    updateContents(false, false);
}

// ---- DuplicateWaveDlg -------------------------------------------------------------------------

DuplicateWaveDlg::DuplicateWaveDlg(X7_Document* document, WindowId parent)
    : ui::Dialog(TR("Remove Duplicates|Αφαίρεση διπλοεγγραφών"), parent), m_document(document)
{
    auto* layout = new ui::VLayout(*this, 6);
    layout->setMargins(12, 12, 12, 12);
    setWindowLayout(layout);

    auto* top = new ui::HLayout(*this, 5);
    top->addColumn(new ui::Label(TR("Select duplicate waveforms to remove:|Επιλέξτε διπλές κυματομορφές:"), *this));
    top->addExpanded(new ui::SpacerItem(*this), 1);
    const float s = scaleUIX();
    m_selectAll = top->addItemFixed(new ui::Button(TR("Select All Duplicates|Επιλογή όλων"), *this),
                                    static_cast<int>(132 * s));
    m_selectNone =
        top->addItemFixed(new ui::Button(TR("Select None|Καμμία επιλογή"), *this), static_cast<int>(132 * s));
    layout->addRow(top);

    m_list = layout->addExpanded(new ui::NComposite<DuplicateWaveListView>(*this, document), 1);
    // The label exists only when something was left alone, so m_leftAlone has to be checked before
    // use, as setData does.
    if (const std::string leftAlone = document ? WavesLeftAlone(*document) : std::string(); !leftAlone.empty())
    {
        m_leftAlone = layout->addRow(new ui::Label(leftAlone, *this));
        m_leftAlone->setTextMode(ui::Wrap);
        m_leftAlone->setWrapWidth(560);
    }
    addButtons(layout, ui::ResultOK | ui::ResultCancel);

    connect(m_selectAll->clicked, [this] { selectAll(); });
    connect(m_selectNone->clicked, [this] { selectNone(); });

    persistWindowSize("DuplicateWaveDlg", ui::Size{600 * s, 540 * s});
}

DuplicateWaveDlg::~DuplicateWaveDlg() = default;

// Fills the list and returns whether there is anything to choose from. On false the user has
// already been told why in an information box.
bool DuplicateWaveDlg::setData(Duplicates<WaveItem>& table)
{
    list()->setData(table);
    if (list()->rows() == 0) {
        // Duplicates found and all left alone are not "none found".
        const int leftAlone = list()->groupsLeftAlone;
        std::string notice = leftAlone > 0
                                 ? qv::sprintf("No duplicates removed: %s of duplicates %s found and left alone",
                                               PrintNounCount("group", leftAlone), leftAlone == 1 ? "was" : "were")
                                 : TR("No duplicates found|Δεν βρέθηκαν διπλοεγγραφές");
        if (m_leftAlone)
            notice += "\n\n" + m_leftAlone->text();
        info(notice, TR("Remove Duplicates|Αφαίρεση διπλοεγγραφών"));
        return false;
    }
    return true;
}

// Ticks all but the first member of each group, relying on the groups being contiguous. Groups 1,
// 1, 1, 2, 2 become unticked, ticked, ticked, unticked, ticked. A copy left alone stays unticked
// but still counts as the first when it leads its group.
void DuplicateWaveDlg::selectAll()
{
    int previous = 0;
    for (DuplicateItem<WaveItem>& item : list()->items) {
        item.selected = item.group == previous && !item.item.leftAlone;
        previous = item.group;
    }
    list()->updateContents(false, false);
}

void DuplicateWaveDlg::selectNone()
{
    for (DuplicateItem<WaveItem>& item : list()->items)
        item.selected = false;
    list()->updateContents(false, false);
}

// Deletes the ticked waveforms after a question. Cancel, or OK without any ticks, returns true and
// changes nothing; answering No returns false with the ticks unchanged.
bool DuplicateWaveDlg::done(int result)
{
    if (result != ui::ResultOK)
        return true;
    const DuplicateItems<WaveItem>& items = list()->items;
    const qv::vector<int> selected = items.selectedItems();
    if (selected.empty())
        return true;
    const std::string question =
        qv::sprintf(TR("Are you sure you want to delete %s?|Θέλετε σίγουρα να διαγράψετε %s;"),
                    PrintNounCount("Waveform", static_cast<int>(selected.size())));
    if (!yesNo(question, {}, windowId()))
        return false;
    WaitCursor busy(true);
    // onlyFirst is false because the user may have ticked a group's first member and kept a later
    // one. The returned positions are ignored, since every ticked waveform is deleted whether or
    // not it found an equal copy.
    if (m_document) {
        // A ticked copy that equals a kept member hands its performances
        // over first; the others are deleted as confirmed, their players
        // taking a similar copy that stays, in another library when theirs
        // keeps none (a reference to a deleted copy would be lost).
        RemapIdenticalDuplicates(*m_document, items, selected, false);
        qv::vector<XS_Wave*> waves;
        for (const int i : selected)
            waves.push_back(items[static_cast<std::size_t>(i)].item.wave);
        m_document->deleteWaves(waves, true);
    }
    return true;
}
