// Waveform editing: re-indexing a waveform bank, pasting and smart pasting
// waveforms, pasting keybanks, merging, deleting and removing unused
// waveforms. Every change of slot numbers rewrites the element references of
// the performances that play them.
#include "instrument/X7_Document.h"
#include "instrument/XS_Clipboard.h"

#include "core/Algorithms.h"
#include "core/Formatter.h"

#include <algorithm>
#include <unordered_map>
#include <memory>
#include <new>
#include <utility>

namespace {

// Walks down from the end and returns the index of the last slot with data. A bank without data
// gives -1, so callers that add 1 start at slot 0, and pasteRoom counts the whole bank as free.
int lastWithData(const XS_Bank<XS_Wave>& bank)
{
    // The test decrements the unsigned index before the body runs: the body sees size - 1 down to
    // 0, and a bank of size 0 never enters the loop.
    for (size_t i = bank.items.size(); i-- > 0;)
        if (bank.items[i]->hasData())
            return static_cast<int>(i);
    return -1;
}

// Counts only the run of empty slots behind the last one with data; gaps before it do not count.
// With 8 slots and data in 0 and 5 the room is 8 - 1 - 5 = 2, although six slots are empty.
int pasteRoom(const XS_Bank<XS_Wave>& bank)
{
    return static_cast<int>(bank.items.size()) - 1 - lastWithData(bank);
}

bool holds(const qv::vector<int>& list, int value)
{
    return std::find(list.begin(), list.end(), value) != list.end();
}

void remapAll(XS_Patches<XS_Perf>& perfs, const std::string& model, const qv::vector<int>& oldIds,
              const qv::vector<int>& newIds)
{
    for (XS_Bank<XS_Perf>* b : perfs)
        for (XS_Perf* perf : b->filled())
            perf->remapWaveforms(model, oldIds, newIds);
}

// Cuts spaces, hyphens, # and underscores from both ends but keeps those inside, so "Piano - "
// becomes "Piano". Text made up of nothing else becomes empty.
std::string trimmed(std::string text)
{
    const char* const strip = " -#_";
    const size_t first = text.find_first_not_of(strip);
    if (first == std::string::npos)
        return {};
    const size_t last = text.find_last_not_of(strip);
    return text.substr(first, last - first + 1);
}

} // namespace

// ---- Element references -----------------------------------------------------------

void XS_Perf::remapWaveforms(const std::string& model, const qv::vector<int>& oldIds, const qv::vector<int>& newIds)
{
    // The two lists are read in parallel: a reference found at oldIds[k] is rewritten to
    // newIds[k]. References that oldIds does not name stay as they are.
    if (!hasData())
        return;
    for (int p = 0; p < partCount(); ++p) {
        // The size check has to come before the indexing, as partCount() is not relied on to match
        // the part data that is held.
        if (!isPartActive(p) || static_cast<size_t>(p) >= data.partData.size() || !data.partData[size_t(p)].isAWM2())
            continue;
        for (int e = 0; e < elementCount(p); ++e) {
            const int bank = elementBank(p, e);
            if (bank <= 0)
                continue;
            const int number = elementNum(p, e, model);
            // Builds the reference in the form the content numbers are compared in, bank in the
            // high bits: bank 2 with number 5 gives 131072 + 5 = 131077. A number outside 0 to
            // 1024 gives 0 and is skipped.
            const int slot = number >= 0 && number <= 1024 ? (bank << 16) + number : 0;
            if (slot == 0)
                continue;
            // Each element is looked up once, against the old numbers only, so a swap works: with
            // 3→4 and 4→3 in the lists, a reference to 3 ends at 4 and is not carried back. If an
            // old number occurs twice, its first pair counts.
            const auto it = std::find(oldIds.begin(), oldIds.end(), slot);
            if (it == oldIds.end())
                continue;
            const size_t k = size_t(it - oldIds.begin());
            // An old number without a partner gives no target, so the element is left alone.
            if (k >= newIds.size())
                continue;
            // A new number of 0 or below means that there is no replacement: the element is
            // switched off instead of being pointed elsewhere.
            if (newIds[k] > 0) {
                setElementBank(p, e, (newIds[k] >> 16) & 0xFF);
                setElementNum(p, e, newIds[k] & 0xFFFF, model);
            } else {
                setElementUsed(p, e, false);
            }
        }
    }
    // Runs after the last element, so that the information is renewed from the final references.
    updateWaveformInfo(model);
}

// Call this after the items of a bank were reordered. Until then each waveform still carries the
// number of its former place, and that is what ties the performances' references to its new slot.
void X7_Document::fixIndexes(XS_Bank<XS_Wave>* bank)
{
    if (!bank)
        return;
    qv::vector<int> oldIds;
    qv::vector<int> newIds;
    oldIds.reserve(bank->items.size());
    newIds.reserve(bank->items.size());
    for (size_t i = 0; i < bank->items.size(); ++i) {
        XS_Wave* wave = bank->items[i];
        // Must be read before setLocation gives the waveform its new number; afterwards the old
        // one is gone.
        oldIds.push_back(wave->contentNumber());
        wave->setLocation(bank->bank, static_cast<int>(i), model);
        newIds.push_back(wave->contentNumber());
    }
    // One pass with the complete lists. Remapping within the loop would chain: after a swap of
    // slots 3 and 4, references moved by the first step would be moved back by the second.
    remapAll(perfs, model, oldIds, newIds);
}

// ---- Pasting ------------------------------------------------------------------------------

qv::vector<int> X7_Document::pasteWaves(XS_Bank<XS_Wave>* bank, int start, const qv::vector<XS_Wave*>& list)
{
    qv::vector<int> result;
    if (!bank)
        return result;
    // Wider than int, so that counting on from a high start position cannot overflow.
    long long i = start == -1 ? 0 : start;
    // A failed allocation ends the loop at that waveform. Slots filled before it stay filled, and
    // the result lists those recorded up to then.
    try {
        for (const XS_Wave* source : list) {
            // The position advances even when the slot or the source is null, so list[k] belongs
            // to start + k. Skipped entries add nothing to the result, which can therefore be
            // shorter than the list.
            XS_Wave* slot = bank->at(i++);
            if (!slot || !source)
                continue;
            // The copy is made before the slot is touched: a copy that runs
            // out of memory leaves the slot as it was. The slot's data goes
            // whole, with the sample data it kept for keybank records the
            // file did not give.
            XS_Wave copy(*source);
            slot->waveEntry = copy.waveEntry;
            slot->imageEntry = copy.imageEntry;
            slot->data.take(copy.data);
            // The location follows the copied entries, and i has already moved on, hence i - 1.
            // The number reported next is that of the slot, not of the source.
            slot->setLocation(bank->bank, static_cast<int>(i - 1), model);
            result.push_back(slot->contentNumber());
        }
    } catch (const std::bad_alloc&) {
    }
    return result;
}

// Similar means the same name and the same number of keybanks; the samples are not compared.
// Returns the content number of the first match in bank order, or 0 for none. An onlyBank of 0 or
// below searches all banks, and numbers in `exclude` are passed over.
int X7_Document::findSimilarWave(const XS_Wave* wave, const qv::vector<int>* exclude, int onlyBank) const
{
    if (!wave || !wave->hasData())
        return 0;
    const std::string name = wave->name();
    const size_t count = wave->data.keybanks.size();
    for (const XS_Bank<XS_Wave>* b : waves) {
        if (onlyBank > 0 && b->bank != onlyBank)
            continue;
        for (const XS_Wave* item : b->items) {
            if (!item->hasData() || item->data.keybanks.size() != count || item->name() != name ||
                item->dataMissing())
                continue;
            if (exclude && holds(*exclude, item->contentNumber()))
                continue;
            return item->contentNumber();
        }
    }
    return 0;
}

// Lists each performance once, however many of its elements play one of the waveforms. The ids are
// content numbers, as XS_Perf::waveforms gives them.
qv::vector<XS_Perf*> X7_Document::waveUsers(const qv::vector<int>& waveIds) const
{
    qv::vector<XS_Perf*> users;
    for (const XS_Bank<XS_Perf>* b : perfs) {
        for (XS_Perf* perf : b->items) {
            if (!perf->hasData())
                continue;
            const qv::vector<int> used = perf->waveforms(model);
            if (std::any_of(used.begin(), used.end(), [&](int c) { return holds(waveIds, c); }))
                users.push_back(perf);
        }
    }
    return users;
}

// Reuses similar waveforms of the document and pastes the rest, appending old and new numbers in
// step for remapWaveforms. All comparisons come before the paste, so two alike waveforms within
// the list are both pasted when the document has no match.
void X7_Document::smartPasteWaves(qv::vector<XS_Wave*> list, XS_Bank<XS_Wave>* bank, qv::vector<int>& oldIds,
                                  qv::vector<int>& newIds)
{
    if (!bank)
        return;
    qv::vector<XS_Wave*> left;
    for (XS_Wave* wave : list) {
        if (!wave)
            continue;
        if (const int similar = findSimilarWave(wave, nullptr); similar > 0) {
            oldIds.push_back(wave->contentNumber());
            newIds.push_back(similar);
        } else {
            left.push_back(wave);
        }
    }
    if (left.empty())
        return;

    const int count = static_cast<int>(left.size());
    XS_Bank<XS_Wave>* target = bank;
    // The rest goes into one bank and is never split: with 5 waveforms and room for 3 in the bank
    // asked for, the first bank with room for 5 takes them all.
    if (pasteRoom(*bank) < count) {
        target = nullptr;
        for (XS_Bank<XS_Wave>* b : waves)
            if (pasteRoom(*b) >= count) {
                target = b;
                break;
            }
        if (!target) {
            if (warningBox)
                warningBox("Not available space to paste Waveforms", "Paste Waveforms");
            // The lists hold only the pairs with similar waveforms here. pastePerfs avoids this
            // exit by judging the room in dependenciesFit beforehand.
            return;
        }
        if (warningBox)
            warningBox(qv::sprintf("Bank %s is full. Waveforms will be redirected to bank %s",
                                   printBankName(bank->bank), printBankName(target->bank)),
                       "Paste Waveforms");
    }
    for (const XS_Wave* wave : left)
        oldIds.push_back(wave->contentNumber());
    // Starting behind the last slot with data overwrites nothing. As `left` has no null entries
    // and the room was checked, the results line up with the old numbers just added.
    const qv::vector<int> pasted = pasteWaves(target, lastWithData(*target) + 1, left);
    newIds.insert(newIds.end(), pasted.begin(), pasted.end());
}

// pasteKeybanks copies through this pointer, so the copying can be replaced. A replacement has to
// report failure by returning null and hand over ownership of what it returns.
XS_Wave::KeybankCopier XS_Wave::keybankCopier = &XS_Wave::CopyKeybank;

// Turns running out of memory into null, which pasteKeybanks takes as the sign to give up.
XS_Keybank* XS_Wave::CopyKeybank(const XS_Keybank& keybank)
{
    try {
        return new XS_Keybank(keybank);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

// Adds copies of all the keybanks or of none: a null entry or a failed copy returns false before
// the waveform's list is touched. The keybanks passed in stay with their owner.
bool XS_Wave::pasteKeybanks(int position, const qv::vector<XS_Keybank*>& keybanks, const X7_Document*)
{
    // Owns the copies until they are in the waveform's list, so every early return deletes them.
    qv::ptr_vector<XS_Keybank> copies;
    try {
        copies.reserve(keybanks.size());
        for (const XS_Keybank* keybank : keybanks) {
            XS_Keybank* copy = keybank ? keybankCopier(*keybank) : nullptr;
            if (!copy)
                return false; // the copies made so far go with `copies`
            copies.push_back(copy);
        }
        if (!copies.empty() && name().empty())
            setName("New Waveform");
        auto& list = data.keybanks.container();
        // Reserving first means that the insert needs no allocation. Once the pointers are in the
        // list nothing can fail before `copies` lets go of them, so they never end up deleted
        // twice.
        list.reserve(list.size() + copies.size());
        // Clamps the position to the list: with 4 keybanks, -1 inserts at 0 and 99 appends at 4.
        const size_t at = std::min(static_cast<size_t>(std::max(position, 0)), list.size());
        list.insert(list.begin() + static_cast<long>(at), copies.container().begin(), copies.container().end());
        copies.container().clear(); // the waveform owns them now
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

// ---- Merging and deleting ---------------------------------------------------------------

bool X7_Document::mergeWaves(int bankNumber, const qv::vector<int>& positions, int target)
{
    XS_Bank<XS_Wave>* bank = waves.findBank(bankNumber);
    XS_Wave* into = bank ? bank->at(target) : nullptr;
    if (!into)
        return false;

    qv::vector<std::string> names;
    qv::vector<int> sources;
    qv::vector<XS_Keybank*> keybanks;
    qv::vector<XS_Wave*> merged;
    int n = 0;
    for (const int position : positions) {
        XS_Wave* wave = bank->at(position);
        // The search in `merged` drops a position given twice, which would otherwise add its
        // keybanks twice.
        if (!wave || !wave->hasData() || std::find(merged.begin(), merged.end(), wave) != merged.end())
            continue;
        names.push_back(wave->name());
        merged.push_back(wave);
        ++n;
        // The target counts towards the name and the number merged, but is no source: its keybanks
        // are already in place and it must not be emptied.
        if (wave == into)
            continue;
        sources.push_back(position);
        // These pointers still belong to the source waveforms, so the sources may be emptied only
        // after pasteKeybanks has made its copies.
        for (XS_Keybank* keybank : wave->data.keybanks)
            keybanks.push_back(keybank);
    }

    // A waveform of a damaged file that kept its data as read keeps it only
    // where it is: nothing is merged.
    if (XS_MergeRefused(merged))
        return false;
    // The copies first: when they cannot be made the sources keep theirs.
    if (!into->pasteKeybanks(static_cast<int>(into->data.keybanks.size()), keybanks, this))
        return false;

    // Many to one: with sources 3 and 7 and target 1, the numbers of both slots are paired with
    // that of slot 1.
    qv::vector<int> oldIds;
    qv::vector<int> newIds;
    for (const int position : sources) {
        XS_Wave* wave = bank->items[size_t(position)];
        oldIds.push_back(wave->contentNumber());
        newIds.push_back(into->contentNumber());
        wave->deleteData();
    }
    // The target holds the keybanks of the emptied slots now.
    remapAll(perfs, model, oldIds, newIds);

    // "Piano L" and "Piano R" share "Piano ", trimmed to "Piano". "Strings" and "Sax" share only
    // "S", which is under two characters, so the name becomes "Merged (2)".
    const std::string prefix = trimmed(qv::common_prefix(std::move(names)));
    into->setName(prefix.size() < 2 ? qv::sprintf("Merged (%d)", n) : prefix);
    return true;
}

// Works in three passes: find replacements, empty the slots, then rewrite the references.
// findSimilarWave needs the name and keybanks of the waveform being deleted, so the search cannot
// come after the emptying.
void X7_Document::deleteWaves(const qv::vector<XS_Wave*>& list, bool anyLibrary)
{
    qv::vector<int> deleting;
    for (const XS_Wave* wave : list)
        if (wave && wave->hasData())
            deleting.push_back(wave->contentNumber());

    // The performances of a library play only waveforms of that library, so
    // theirs are redirected only to a similar waveform in their own bank;
    // user performances (and, with `anyLibrary`, a library's that find none
    // at home) to the first similar one anywhere. The pairs are found before
    // anything is emptied.
    struct Remap
    {
        qv::vector<int> oldIds, newIds;
    };
    std::unordered_map<int, Remap> remaps; // by the performances' bank (0: user)
    for (const XS_Bank<XS_Perf>* b : perfs) {
        // Banks below 2 share scope 0, which findSimilarWave takes as no restriction to a bank.
        // Their pairs are worked out once and used for all of them.
        const int scope = b->bank >= 2 ? b->bank : 0;
        if (remaps.count(scope))
            continue;
        Remap& r = remaps[scope];
        for (const int content : deleting) {
            const XS_Wave* wave = waves.findPatch(content, model);
            // Passing `deleting` as the exclusion keeps a reference from being redirected to a
            // waveform that is about to be emptied itself.
            int similar = findSimilarWave(wave, &deleting, scope);
            if (similar <= 0 && anyLibrary && scope != 0)
                similar = findSimilarWave(wave, &deleting);
            // Only matches are paired. A 0 in newIds would make remapWaveforms switch the element
            // off; without a pair the element keeps its number.
            if (similar > 0) {
                r.oldIds.push_back(content);
                r.newIds.push_back(similar);
            }
        }
    }
    for (const int content : deleting)
        if (XS_Wave* wave = waves.findPatch(content, model))
            wave->deleteData();
    for (XS_Bank<XS_Perf>* b : perfs) {
        // Picks the lists by the same rule as the first pass, which made an entry for every scope
        // that occurs here.
        const Remap& r = remaps[b->bank >= 2 ? b->bank : 0];
        for (XS_Perf* perf : b->filled())
            perf->remapWaveforms(model, r.oldIds, r.newIds);
    }
}

// True when the waveform could be played by a performance whose data is missing, either because
// any waveform could be, or because its own bank is among those recorded by lostPlayers.
bool X7_Document::LostPlayers::mayPlay(const XS_Wave& wave) const
{
    return mayPlayAny() || banks.count(XS_Wave::BankNumberOf(wave.contentNumber(), std::string())) != 0;
}

X7_Document::LostPlayers X7_Document::lostPlayers() const
{
    LostPlayers lost;
    const auto unpaired = m_unpaired.find("DPFM");
    lost.anyByEntries = (unpaired != m_unpaired.end() && !unpaired->second.empty()) || kindNotFound({"DPFM"});
    for (const XS_Bank<XS_Perf>* b : perfs)
        for (const XS_Perf* perf : b->filled())
            if (perf->dataMissing()) {
                // A library's performances play only that library's waveforms, so a missing one
                // puts just its own bank in doubt. One from a bank below 2 may play waveforms of
                // any bank.
                if (b->bank >= 2)
                    lost.banks.insert(b->bank);
                else
                    lost.anyByData = true;
            }
    return lost;
}

// Empties only waveforms shown to be unused. If a performance that cannot be read might play any
// waveform, nothing is removed and 0 is returned. Otherwise waveforms with missing data and those
// in doubtful banks are kept.
int X7_Document::removeUnusedWaveforms()
{
    const LostPlayers lost = lostPlayers();
    if (lost.mayPlayAny())
        return 0;
    qv::vector<int> used;
    for (const XS_Bank<XS_Perf>* b : perfs)
        for (const XS_Perf* perf : b->items)
            if (perf->hasData()) {
                const qv::vector<int> list = perf->waveforms(model);
                used.insert(used.end(), list.begin(), list.end());
            }
    // The binary search below needs sorted numbers; repeated ones do no harm.
    std::sort(used.begin(), used.end());
    int count = 0;
    for (XS_Bank<XS_Wave>* b : waves)
        for (XS_Wave* wave : b->items)
            if (wave->hasData() && !std::binary_search(used.begin(), used.end(), wave->contentNumber()) &&
                !wave->dataMissing() && !lost.mayPlay(*wave)) {
                wave->deleteData();
                ++count;
            }
    return count;
}

// A null bank counts as 0.
int X7_Document::keybankCount(const XS_Bank<XS_Wave>* bank) const
{
    int count = 0;
    if (bank)
        for (const XS_Wave* wave : bank->filled())
            count += static_cast<int>(wave->data.keybanks.size());
    return count;
}

// Summed in 64 bits, since the sample sizes of a whole bank together can exceed the range of an
// int.
int64_t X7_Document::totalWaveSize(const XS_Bank<XS_Wave>* bank) const
{
    int64_t total = 0;
    if (bank)
        for (const XS_Wave* wave : bank->filled())
            for (const XS_Keybank* keybank : wave->data.keybanks)
                total += keybank->sampleSize();
    return total;
}
