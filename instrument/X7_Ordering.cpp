// Item numbers and titles, and the reordering of a bank: dragging a block of
// rows, sorting by a list column, and moving live sets between banks. Every
// reordering ends by renumbering the bank, so that an item's number always
// follows its slot, and rewriting the references to the renumbered items.
#include "instrument/X7_Document.h"

#include "core/Algorithms.h"
#include "core/Formatter.h"

#include <algorithm>
#include <numeric>
#include <utility>

namespace {

// ---- Renumbering ----------------------------------------------------------------

template <class T>
qv::vector<int> contentNumbers(const XS_Bank<T>& bank)
{
    qv::vector<int> numbers;
    numbers.reserve(bank.items.size());
    for (const T* item : bank.items)
        numbers.push_back(item->contentNumber());
    return numbers;
}

// Every slot gets the number of its position.
template <class T>
void numberSlots(XS_Bank<T>& bank, const std::string& model)
{
    for (size_t i = 0; i < bank.items.size(); ++i)
        bank.items[i]->setLocation(bank.bank, static_cast<int>(i), model);
}

void numberSlots(XS_Bank<XS_Perf>& bank, const std::string& model)
{
    for (size_t i = 0; i < bank.items.size(); ++i)
        bank.items[i]->setPatch(XS_Perf::PatchAtLocation(bank.bank, static_cast<int>(i), model), model);
}

template <class Remap>
void remapPerformances(const XS_Patches<XS_Perf>& perfs, Remap remap)
{
    for (XS_Bank<XS_Perf>* b : perfs)
        for (XS_Perf* perf : b->items)
            if (perf->hasData())
                remap(*perf);
}

void renumber(X7_Document& doc, XS_Bank<XS_Arp>& bank)
{
    const qv::vector<int> oldIds = contentNumbers(bank);
    numberSlots(bank, doc.model);
    const qv::vector<int> newIds = contentNumbers(bank);
    remapPerformances(doc.perfs, [&](XS_Perf& p) { p.remapArps(doc.model, oldIds, newIds); });
}

void renumber(X7_Document& doc, XS_Bank<XS_Curve>& bank)
{
    const qv::vector<int> oldIds = contentNumbers(bank);
    numberSlots(bank, doc.model);
    const qv::vector<int> newIds = contentNumbers(bank);
    remapPerformances(doc.perfs, [&](XS_Perf& p) { p.remapCurves(doc.model, oldIds, newIds); });
}

// A waveform keeps its references through the element numbers of the
// performances: each reference to an old number takes the new one.
void renumber(X7_Document& doc, XS_Bank<XS_Wave>& bank)
{
    const qv::vector<int> oldIds = contentNumbers(bank);
    numberSlots(bank, doc.model);
    const qv::vector<int> newIds = contentNumbers(bank);
    remapPerformances(doc.perfs, [&](XS_Perf& p) {
        for (int part = 0; part < p.partCount(); ++part)
            for (int e = 0; e < p.elementCount(part); ++e) {
                const int content = p.elementWaveform(part, e, doc.model);
                if (content <= 0)
                    continue;
                const auto it = std::find(oldIds.begin(), oldIds.end(), content);
                if (it != oldIds.end() && newIds[size_t(it - oldIds.begin())] != content)
                    p.setElementWaveform(part, e, newIds[size_t(it - oldIds.begin())], doc.model);
            }
    });
}

void renumber(X7_Document& doc, XS_Bank<XS_Perf>& bank)
{
    qv::vector<int> oldPerfs;
    for (const XS_Perf* p : bank.items)
        oldPerfs.push_back(static_cast<int>(XS_Perf::Id_to_Patch(p->contentNumber(), doc.model).value));
    numberSlots(bank, doc.model);
    qv::vector<int> newPerfs;
    for (const XS_Perf* p : bank.items)
        newPerfs.push_back(static_cast<int>(XS_Perf::Id_to_Patch(p->contentNumber(), doc.model).value));
    for (XS_Bank<XS_Live>* b : doc.lives)
        for (XS_Live* live : b->items)
            if (live->hasData())
                live->remapUserPerfs(doc.model, oldPerfs, newPerfs);
}

void renumber(X7_Document& doc, XS_Bank<XS_Morph>& bank) { numberSlots(bank, doc.model); }
void renumber(X7_Document& doc, XS_Bank<XS_Live>& bank) { numberSlots(bank, doc.model); }

template <class T>
bool moveBlock(X7_Document& doc, XS_Bank<T>* bank, int& position, const qv::vector<int>& rows)
{
    if (!bank)
        return false;
    qv::reorganize(bank->items.container(), position, rows);
    renumber(doc, *bank);
    doc.calcDepends();
    return true;
}

template <class T>
void stableSort(X7_Document& doc, XS_Bank<T>* bank, const XS_ItemSorter<T>& sorter)
{
    if (!bank)
        return;
    auto& list = bank->items.container();
    std::stable_sort(list.begin(), list.end(), [&sorter](const T* a, const T* b) { return sorter(*a, *b); });
    renumber(doc, *bank);
    doc.calcDepends();
}

} // namespace

// ---- Numbers and titles -------------------------------------------------------------

std::string X7_Document::printBankNameOf(int id) const
{
    return BankName(static_cast<int>(static_cast<unsigned>(id) >> 16), model);
}

std::string X7_Document::printNumber(int id) const
{
    return qv::sprintf("%s:%d", printBankNameOf(id), id & 0xFFFF);
}

std::string X7_Document::printItemNumber(const XS_Arp* item) const
{
    return qv::sprintf("%s:%d", printBankNameOf(item->contentNumber()), (item->contentNumber() & 0xFFFF) + 1);
}

std::string X7_Document::printItemNumber(const XS_Curve* item) const
{
    return qv::sprintf("%s:%d", printBankNameOf(item->contentNumber()), (item->contentNumber() & 0xFFFF) + 1);
}

std::string X7_Document::printItemNumber(const XS_Live* item) const
{
    return qv::sprintf("%s:%d", printBankNameOf(item->contentNumber()), (item->contentNumber() & 0xFFFF) + 1);
}

std::string X7_Document::printItemNumber(const XS_Wave* item) const
{
    return printNumber(item->contentNumber());
}

std::string X7_Document::printItem(const XS_Arp* item, const XS_DeviceLookup*) const
{
    return qv::sprintf("%s %s", printItemNumber(item), item->name());
}

std::string X7_Document::printItem(const XS_Curve* item, const XS_DeviceLookup*) const
{
    return qv::sprintf("%s %s", printItemNumber(item), item->name());
}

std::string X7_Document::printItem(const XS_Live* item, const XS_DeviceLookup*) const
{
    return qv::sprintf("%s %s", printItemNumber(item), item->name());
}

std::string X7_Document::printItem(const XS_Wave* item, const XS_DeviceLookup*) const
{
    return qv::sprintf("%s %s", printItemNumber(item), item->name());
}

std::string X7_Document::printItem(const XS_Perf* item, const XS_DeviceLookup* device,
                                   const XS_PatchPrinter* printer) const
{
    const Patch location = XS_Perf::Id_to_Patch(item->contentNumber(), model);
    return qv::sprintf("%s %s", printer ? printer->printPatch(location) : std::string(),
                       item->nameFull(device, model));
}

// ---- Dragging a block of rows -------------------------------------------------------

bool X7_Document::reorganizeItems(XS_Bank<XS_Arp>* bank, int& position, const qv::vector<int>& rows)
{
    return moveBlock(*this, bank, position, rows);
}

bool X7_Document::reorganizeItems(XS_Bank<XS_Curve>* bank, int& position, const qv::vector<int>& rows)
{
    return moveBlock(*this, bank, position, rows);
}

bool X7_Document::reorganizeItems(XS_Bank<XS_Live>* bank, int& position, const qv::vector<int>& rows)
{
    return moveBlock(*this, bank, position, rows);
}

bool X7_Document::reorganizeItems(XS_Bank<XS_Wave>* bank, int& position, const qv::vector<int>& rows)
{
    return moveBlock(*this, bank, position, rows);
}

bool X7_Document::reorganizeItems(XS_Bank<XS_Perf>* bank, int& position, const qv::vector<int>& rows)
{
    if (!bank)
        return false;
    const int initial = position;
    qv::reorganize(bank->items.container(), position, rows);
    renumber(*this, *bank);
    if (XS_Bank<XS_Morph>* morphBank = morphs.findBank(bank->bank);
        morphBank && morphBank->items.size() == bank->items.size()) {
        int p = initial;
        qv::reorganize(morphBank->items.container(), p, rows);
        renumber(*this, *morphBank);
    }
    return true;
}

// ---- Sorting --------------------------------------------------------------------------

void X7_Document::sortItems(XS_Bank<XS_Arp>* bank, const XS_ItemSorter<XS_Arp>& sorter)
{
    stableSort(*this, bank, sorter);
}

void X7_Document::sortItems(XS_Bank<XS_Curve>* bank, const XS_ItemSorter<XS_Curve>& sorter)
{
    stableSort(*this, bank, sorter);
}

void X7_Document::sortItems(XS_Bank<XS_Live>* bank, const XS_ItemSorter<XS_Live>& sorter)
{
    stableSort(*this, bank, sorter);
}

void X7_Document::sortItems(XS_Bank<XS_Wave>* bank, const XS_ItemSorter<XS_Wave>& sorter)
{
    stableSort(*this, bank, sorter);
}

void X7_Document::sortItems(XS_Bank<XS_Perf>* bank, const XS_ItemSorter<XS_Perf>& sorter)
{
    if (!bank)
        return;
    auto& list = bank->items.container();
    std::vector<size_t> order(list.size());
    std::iota(order.begin(), order.end(), size_t(0));
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return sorter(*list[a], *list[b]); });
    auto permute = [&order](auto& items) {
        auto copy = items;
        for (size_t i = 0; i < order.size(); ++i)
            items[i] = copy[order[i]];
    };
    permute(list);
    XS_Bank<XS_Morph>* morphBank = morphs.findBank(bank->bank);
    if (morphBank && morphBank->items.size() == order.size())
        permute(morphBank->items.container());
    renumber(*this, *bank);
    if (morphBank)
        renumber(*this, *morphBank);
    calcDepends();
}

// ---- Moving live sets between banks ---------------------------------------------------

template <>
qv::vector<int> X7_Document::moveItems<XS_Live>(const qv::vector<int>& rows, int fromBank, int toBank)
{
    XS_Bank<XS_Live>* source = lives.findBank(fromBank);
    XS_Bank<XS_Live>* target = lives.findBank(toBank);
    if (!source || !target || source == target)
        return {};

    int last = -1;
    for (size_t i = 0; i < target->items.size(); ++i)
        if (target->items[i]->hasData())
            last = static_cast<int>(i);

    std::vector<std::pair<int, int>> pairs;
    for (const int row : rows) {
        const XS_Live* live = source->at(row);
        if (!live || !live->hasData())
            continue;
        if (std::any_of(pairs.begin(), pairs.end(), [row](const auto& p) { return p.first == row; }))
            continue; // a row given twice moves once
        pairs.emplace_back(row, ++last);
    }
    if (pairs.empty())
        return {};
    if (last >= static_cast<int>(target->items.size())) {
        if (Document::errorBox)
            Document::errorBox("Not available space in destination bank", "Move Items");
        return {};
    }

    qv::vector<int> positions;
    for (const auto& [row, at] : pairs) {
        std::swap(source->items.container()[size_t(row)], target->items.container()[size_t(at)]);
        source->items[size_t(row)]->deleteData();
        positions.push_back(at);
    }
    renumber(*this, *source);
    renumber(*this, *target);
    return positions;
}
