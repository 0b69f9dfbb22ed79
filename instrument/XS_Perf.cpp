/*
 * Reads and edits one performance held as raw byte blocks, and converts between its three
 * addresses: Patch, content number, and bank with position. Block accessors return null for a part
 * or element that does not exist, and the byte helpers below them accept null, so a bad index
 * reads as -1 or 0 and writes nothing. Setters change the blocks only; the catalogue entry's name,
 * category prefix and category flags are rebuilt by setName or updateName, which must run after
 * such edits to bring the entry in line.
 */
#include "instrument/XS_Perf.h"

#include "core/Archive.h"
#include "core/Formatter.h"
#include "core/ResourceBuffer.h"
#include "instrument/XS_DeviceLookup.h"
#include "instrument/XS_Document.h"
#include "instrument/XS_Names.h"

namespace {

// Part block positions.
constexpr long long kPartMainCategory = 22;
constexpr long long kPartSubCategory = 23;
constexpr long long kPartActive = 24;
constexpr long long kPartReverb = 37;
constexpr long long kPartChorus = 38;
// Element block positions.
constexpr long long kElemUsed = 0;
constexpr long long kElemBank = 1;
constexpr long long kElemLoKey = 11;
constexpr long long kElemHiKey = 12;
constexpr long long kElemLoVelo = 13;
constexpr long long kElemHiVelo = 14;
constexpr long long kCommonVolume = 35;
constexpr size_t kNameSize = 20;
// Motion sequences.
constexpr long long kSuperKnobActive = 28;
constexpr long long kLaneSize = 410;
constexpr long long kSequenceSize = 50;
// Curve references hold an index below this.
constexpr int kCurveSlots = 32;

// Returns -1 for a null block or a position outside it. Stored bytes are 0 to 255, so -1 cannot be
// mistaken for data, and callers that test for > 0 treat a missing byte as off.
int byteAt(const Buffer* b, long long at)
{
    if (!b || at < 0 || at >= static_cast<long long>(b->size()))
        return -1;
    return (*b)[size_t(at)];
}

// Drops the write when the block is null or too short, and keeps only the low 8 bits of v; range
// checks are up to the caller.
void putByte(Buffer* b, long long at, int v)
{
    if (b && at >= 0 && at < static_cast<long long>(b->size()))
        (*b)[size_t(at)] = static_cast<unsigned char>(v);
}

// Low byte first: the bytes 0x2C, 0x01 read as 300. The result is -1 if either byte lies outside
// the block.
int u16At(const Buffer* b, long long at)
{
    const int lo = byteAt(b, at);
    const int hi = byteAt(b, at + 1);
    return lo < 0 || hi < 0 ? -1 : lo | (hi << 8);
}

void putU16(Buffer* b, long long at, int v)
{
    // Both bytes must exist before either is written, so a block that ends between them is not
    // left with half a number.
    if (byteAt(b, at) < 0 || byteAt(b, at + 1) < 0)
        return;
    putByte(b, at, v & 0xFF);
    putByte(b, at + 1, (v >> 8) & 0xFF);
}

// Unlike the 16-bit numbers, a curve reference is a bank byte followed by an index byte. Bytes 2
// and 5 give 0x20005. Bank 0, an index of 32 or more, or a missing byte all read as 0, meaning no
// curve.
int curveAt(const Buffer* b, long long at)
{
    const int bank = byteAt(b, at);
    const int index = byteAt(b, at + 1);
    if (bank <= 0 || index < 0 || index >= kCurveSlots)
        return 0;
    return (bank << 16) | index;
}

// A content of 0 writes two zero bytes, which curveAt reads back as no curve. The offset functions
// return -1 for places that a model does not have, and that is ignored here.
void putCurve(Buffer* b, long long at, int content)
{
    if (at < 0 || byteAt(b, at) < 0 || byteAt(b, at + 1) < 0)
        return;
    putByte(b, at, (content >> 16) & 0xFF);
    putByte(b, at + 1, content & 0xFF);
}

long long mseqCurveOffset(int a, int s, bool second)
{
    if (a < 0 || s < 0)
        return -1;
    // Lane a = 1, sequence s = 2, second curve: 410 + 100 + 56 = 566.
    return kLaneSize * a + kSequenceSize * s + (second ? 56 : 49);
}

bool isNewElementLayout(const std::string& model)
{
    return model == "Zodover3" || model == "MODX2";
}

int libraryCount(const std::string& model)
{
    return XS_Document::IsModelZodoverM(model) ? 16 : 8;
}

Patch makePatch(int bank, int program)
{
    // The program fills the low 8 bits and the bank the 16 bits above them.
    return Patch(static_cast<uint32_t>(((bank & 0xFFFF) << 8) | (program & 0xFF)));
}

} // namespace

// ---------------------------------------------------------------------------
// Numbering
// ---------------------------------------------------------------------------

int XS_Perf::UserContentBank(const std::string& model)
{
    if (XS_Document::IsModelZodoverM(model))
        return 0x4000;
    return model == "Zodover1" ? 0x3F10 : 0x3F20;
}

int XS_Perf::LibraryContentBank(const std::string& model)
{
    if (XS_Document::IsModelZodoverM(model))
        return 0x4000;
    return model == "Zodover1" ? 0x3F18 : 0x3F28;
}

int XS_Perf::BankOfPatch(Patch patch, const std::string& model)
{
    return perf_bank_to_file_bank(patch.bank(), model).second;
}

// Sub-banks hold 128 programs each, so sub-bank 2 with program 5 is position 261. PatchAtLocation
// splits it again: 261 / 128 = 2, 261 % 128 = 5.
int XS_Perf::IndexOfPatch(Patch patch, const std::string& model)
{
    return perf_bank_to_file_bank(patch.bank(), model).first * 128 + patch.program();
}

Patch XS_Perf::PatchAtLocation(int bank, int position, const std::string& model)
{
    const qv::vector<int>& starts = perf_banks_start(model);
    // Banks count from 1, with 1 for the user bank. A bank past the table or a negative position
    // gives the default Patch instead of reading outside starts.
    if (bank < 1 || bank > static_cast<int>(starts.size()) || position < 0)
        return Patch();
    return makePatch(starts[size_t(bank - 1)] + position / 128, position % 128);
}

// Moves a Patch to another bank while its sub-bank and program stay, so it keeps the same position
// there.
Patch XS_Perf::RedirectBank(int bank, Patch patch, const std::string& model)
{
    const qv::vector<int>& starts = perf_banks_start(model);
    if (bank < 1 || bank > static_cast<int>(starts.size()))
        return Patch();
    const int sub = perf_bank_to_file_bank(patch.bank(), model).first;
    return makePatch(starts[size_t(bank - 1)] + sub, patch.program());
}

// Replaces the Patch's bank by the matching content bank, keeping the distance from the start of
// its range. On "Zodover1", starts[0] + 2 with program 5 becomes 0x3F1205. The user range and each
// library take five banks, and the library ranges are treated as one run from starts[1]. A bank in
// neither range leaves only the program, with content bank 0.
int XS_Perf::Patch_to_Id(Patch patch, const std::string& model)
{
    const qv::vector<int>& starts = perf_banks_start(model);
    const int bank = patch.bank();
    const int libraryBanks = 5 * libraryCount(model);
    int content = 0;
    if (bank >= starts[0] && bank < starts[0] + 5)
        content = UserContentBank(model) + (bank - starts[0]);
    else if (bank >= starts[1] && bank < starts[1] + libraryBanks)
        content = LibraryContentBank(model) + (bank - starts[1]);
    return (content << 8) | patch.program();
}

// Mirrors Patch_to_Id, with the user range tested first. A content bank that falls in neither
// range gives bank 0 with the program kept.
Patch XS_Perf::Id_to_Patch(int content, const std::string& model)
{
    const qv::vector<int>& starts = perf_banks_start(model);
    const int c = (content >> 8) & 0xFFFF;
    const int uc = UserContentBank(model);
    const int lc = LibraryContentBank(model);
    int bank = 0;
    if (c >= uc && c < uc + 5)
        bank = starts[0] + (c - uc);
    else if (c >= lc && c < lc + 5 * libraryCount(model))
        bank = starts[1] + (c - lc);
    return makePatch(bank, content & 0xFF);
}

void XS_Perf::setPatch(Patch patch, const std::string& model)
{
    entry.content_number = Patch_to_Id(patch, model);
}

// Content numbers here are not a plain bank and index pair as in XS_Live, so they have to pass
// through the Patch to find the file bank.
int XS_Perf::BankNumberOf(int content, const std::string& model)
{
    return BankOfPatch(Id_to_Patch(content, model), model);
}

int XS_Perf::SlotPositionOf(int content, const std::string& model)
{
    return IndexOfPatch(Id_to_Patch(content, model), model);
}

void XS_Perf::assignFrom(const XS_Perf& other)
{
    if (&other == this)
        return;
    entry = other.entry;
    data = other.data;
    morphReset = other.morphReset;
}

// The entry keeps its content number and name; only its tag is cleared. morphReset is raised here
// and by initTemplate, lowered by fromClipboard and copied by assignFrom.
void XS_Perf::deleteData()
{
    data.reset();
    entry.keptTag.clear();
    morphReset = true;
}

// ---------------------------------------------------------------------------
// Blocks
// ---------------------------------------------------------------------------

const Buffer* XS_Perf::partBlock(int p) const
{
    return p >= 0 && size_t(p) < data.parts.size() ? &data.parts[size_t(p)] : nullptr;
}

Buffer* XS_Perf::partBlock(int p)
{
    return p >= 0 && size_t(p) < data.parts.size() ? &data.parts[size_t(p)] : nullptr;
}

const Buffer* XS_Perf::elementBlock(int p, int e) const
{
    if (p < 0 || size_t(p) >= data.partData.size())
        return nullptr;
    const auto& elements = data.partData[size_t(p)].elements;
    return e >= 0 && size_t(e) < elements.size() ? &elements[size_t(e)] : nullptr;
}

Buffer* XS_Perf::elementBlock(int p, int e)
{
    // Reuses the bounds checks of the const overload. Casting const away is legal because this
    // object is not const here.
    return const_cast<Buffer*>(static_cast<const XS_Perf*>(this)->elementBlock(p, e));
}

const Buffer* XS_Perf::mseqPartBlock(int p) const
{
    return p >= 0 && size_t(p) < data.mseqParts.size() ? &data.mseqParts[size_t(p)] : nullptr;
}

Buffer* XS_Perf::mseqPartBlock(int p)
{
    return const_cast<Buffer*>(static_cast<const XS_Perf*>(this)->mseqPartBlock(p));
}

// Finds the two category bytes, main then sub, and sets at to the first. ZodoverM models keep them
// at the start of mData2, the others in the first part's block, which is null when there are no
// parts.
const Buffer* XS_Perf::categoryBlock(const std::string& model, size_t& at) const
{
    if (XS_Document::IsModelZodoverM(model)) {
        at = 0;
        return &data.mData2;
    }
    at = kPartMainCategory;
    return partBlock(0);
}

// ---------------------------------------------------------------------------
// Name and category
// ---------------------------------------------------------------------------

std::string XS_Perf::name() const
{
    if (!hasData())
        return std::string();
    const size_t n = std::min(kNameSize, data.common.size());
    return ReadText(std::span(data.common.data(), n));
}

// Rewrites every place that repeats the name: the entry's content_name and filename take the whole
// folded text, while the common block takes at most 20 bytes. The category is read from the
// blocks, so it must be set before this call to show up in the entry.
void XS_Perf::setName(const std::string& text, const std::string& model)
{
    if (!hasData())
        return;
    std::string folded = XS_FoldToAscii(text);
    while (!folded.empty() && folded.back() == ' ')
        folded.pop_back();

    int k = getCategory7(model);
    // A category that cannot be read counts as all ones, which gives the prefix 2159 (127 * 16 +
    // 127).
    if (k < 0)
        k = 65535;
    // The prefix is main * 16 + sub. For main 3 and sub 2, k is 386: 386 & 0x7F = 2 and (386 >> 3)
    // & 0x7F0 = 48, so the name is stored as "50:...".
    entry.content_name = qv::sprintf("%d:%s", (k & 0x7F) + ((k >> 3) & 0x7F0), folded);

    unsigned int flags = 0;
    for (const Buffer& part : data.parts) {
        const int main = byteAt(&part, kPartMainCategory);
        const int sub = byteAt(&part, kPartSubCategory);
        if (main < 0 || sub < 0)
            continue;
        // One bit per main category found among the parts: main 3 with a sub below 128 sets bit 3.
        // The modulo keeps the shift inside the 32-bit value.
        flags |= 1u << ((main + (sub >> 7)) % 32);
    }
    entry.cat_flag = static_cast<uint16_t>(flags);
    entry.filename = folded;

    const size_t n = std::min(kNameSize, data.common.size());
    // Zeros fill the rest of the field, so no tail of a longer old name survives. A name of 20
    // bytes or more leaves no terminating zero.
    for (size_t i = 0; i < n; ++i)
        data.common[i] = i < folded.size() ? static_cast<unsigned char>(folded[i]) : 0;
}

// Runs the stored name through setName again, which refreshes the entry after the category or the
// parts have changed.
void XS_Perf::updateName(const std::string& model)
{
    if (hasData())
        setName(name(), model);
}

int XS_Perf::getCategory7(const std::string& model) const
{
    if (!hasData())
        return -1;
    size_t at = 0;
    const Buffer* b = categoryBlock(model, at);
    const int main = byteAt(b, long(at));
    const int sub = byteAt(b, long(at) + 1);
    // Main 3 and sub 2 give 386; -1 means no data or no category bytes.
    return main < 0 || sub < 0 ? -1 : main * 128 + sub;
}

int XS_Perf::getCategory7(int part, const std::string&) const
{
    if (!hasData())
        return -1;
    const Buffer* b = partBlock(part);
    const int main = byteAt(b, kPartMainCategory);
    const int sub = byteAt(b, kPartSubCategory);
    return main < 0 || sub < 0 ? -1 : main * 128 + sub;
}

// Splits the value back into 7-bit halves, 386 into 3 and 2, and writes both or neither. The
// entry's prefix and flags stay as they were until updateName runs.
void XS_Perf::setCategory7(int value, const std::string& model)
{
    if (!hasData())
        return;
    size_t at = 0;
    Buffer* b = const_cast<Buffer*>(categoryBlock(model, at));
    if (byteAt(b, long(at)) < 0 || byteAt(b, long(at) + 1) < 0)
        return;
    putByte(b, long(at), (value >> 7) & 0x7F);
    putByte(b, long(at) + 1, value & 0x7F);
}

std::string XS_Perf::categoryName(const XS_DeviceLookup* device, const std::string& model) const
{
    if (!hasData() || !device)
        return std::string();
    size_t at = 0;
    const Buffer* block = categoryBlock(model, at);
    const int main = byteAt(block, long(at));
    if (main < 0)
        return std::string();
    // Only the main category is looked up here; categoryNameFull passes the combined value.
    return device->printData(main, "CATEGORIES");
}

std::string XS_Perf::categoryNameFull(const XS_DeviceLookup* device, const std::string& model) const
{
    if (!hasData() || !device)
        return std::string();
    return device->printData(getCategory7(model), "CATEGORIES_FULL");
}

void XS_Perf::setCategoryNameFull(const std::string& text, const XS_DeviceLookup* device, const std::string& model)
{
    if (!device)
        return;
    const int value = device->getPrintedData(text, "CATEGORIES_FULL");
    // -1 stands for a text that the device does not know; the category then stays as it is.
    if (value != -1)
        setCategory7(value, model);
}

// Without a device the category text is empty, so the result is ":" followed by the name.
std::string XS_Perf::nameFull(const XS_DeviceLookup* device, const std::string& model) const
{
    if (!hasData())
        return std::string();
    return qv::sprintf("%s:%s", categoryName(device, model), name());
}

int XS_Perf::volume() const
{
    return byteAt(&data.common, kCommonVolume);
}

// ---------------------------------------------------------------------------
// Parts and elements
// ---------------------------------------------------------------------------

int XS_Perf::partCount() const
{
    return static_cast<int>(data.parts.size());
}

bool XS_Perf::isPartActive(int p) const
{
    // A missing part reads as -1, which also counts as inactive.
    return byteAt(partBlock(p), kPartActive) > 0;
}

// A value outside 0 to 127 leaves the stored byte alone instead of being clamped.
void XS_Perf::setReverb(int p, int v)
{
    if (v >= 0 && v <= 127)
        putByte(partBlock(p), kPartReverb, v);
}

void XS_Perf::setChorus(int p, int v)
{
    if (v >= 0 && v <= 127)
        putByte(partBlock(p), kPartChorus, v);
}

int XS_Perf::elementCount(int p) const
{
    if (p < 0 || size_t(p) >= data.partData.size())
        return 0;
    return static_cast<int>(data.partData[size_t(p)].elements.size());
}

bool XS_Perf::isElementUsed(int p, int e) const
{
    return byteAt(elementBlock(p, e), kElemUsed) > 0;
}

void XS_Perf::setElementUsed(int p, int e, bool used)
{
    putByte(elementBlock(p, e), kElemUsed, used ? 1 : 0);
}

int XS_Perf::elementBank(int p, int e) const
{
    return byteAt(elementBlock(p, e), kElemBank);
}

void XS_Perf::setElementBank(int p, int e, int v)
{
    putByte(elementBlock(p, e), kElemBank, v);
}

// The element number sits three bytes later in the layout of "Zodover3" and "MODX2", so every
// access to it needs the model.
int XS_Perf::ElementNumOffset(const std::string& model)
{
    return isNewElementLayout(model) ? 147 : 144;
}

int XS_Perf::elementNum(int p, int e, const std::string& model) const
{
    return u16At(elementBlock(p, e), ElementNumOffset(model));
}

void XS_Perf::setElementNum(int p, int e, int v, const std::string& model)
{
    putU16(elementBlock(p, e), ElementNumOffset(model), v);
}

// The getters give -1 for an element that does not exist. The setters ignore such an element and
// do not check v, of which the low 8 bits are stored.
int XS_Perf::elementLoKey(int p, int e) const { return byteAt(elementBlock(p, e), kElemLoKey); }
int XS_Perf::elementHiKey(int p, int e) const { return byteAt(elementBlock(p, e), kElemHiKey); }
int XS_Perf::elementLoVelo(int p, int e) const { return byteAt(elementBlock(p, e), kElemLoVelo); }
int XS_Perf::elementHiVelo(int p, int e) const { return byteAt(elementBlock(p, e), kElemHiVelo); }
void XS_Perf::setElementLoKey(int p, int e, int v) { putByte(elementBlock(p, e), kElemLoKey, v); }
void XS_Perf::setElementHiKey(int p, int e, int v) { putByte(elementBlock(p, e), kElemHiKey, v); }
void XS_Perf::setElementLoVelo(int p, int e, int v) { putByte(elementBlock(p, e), kElemLoVelo, v); }
void XS_Perf::setElementHiVelo(int p, int e, int v) { putByte(elementBlock(p, e), kElemHiVelo, v); }
void XS_Perf::setElementCutoff(int p, int e, int v) { putByte(elementBlock(p, e), 92, v); }
void XS_Perf::setElementVeloSens(int p, int e, int v) { putByte(elementBlock(p, e), 41, v); }
void XS_Perf::setElementCoarse(int p, int e, int v) { putByte(elementBlock(p, e), 67, v); }

void XS_Perf::setElementEffects(int p, int e, int a, int b)
{
    Buffer* block = elementBlock(p, e);
    if (a >= 0 && a <= 127)
        putByte(block, 18, a);
    if (b >= 0 && b <= 127)
        putByte(block, 19, b);
    // Cleared even when a or b was out of range and its own byte was left alone.
    putByte(block, 20, 0);
}

// Three bytes get fixed values first, then the envelope is laid over the others. Index 0 of env is
// not used, and a value of -1 keeps what the block holds.
void XS_Perf::setElementAEG(int p, int e, const Envelope& env)
{
    Buffer* block = elementBlock(p, e);
    putByte(block, 49, 0);
    putByte(block, 50, 127);
    putByte(block, 51, 127);
    // One place per envelope index, 0 to 5, not in ascending order; env must not hold more than
    // six values.
    constexpr long long places[6] = {-1, 44, 45, 46, 52, 48};
    for (size_t i = 1; i < env.size(); ++i)
        if (env[i] != -1)
            putByte(block, places[i], env[i]);
}

// Bank 2 with number 300 gives (2 << 16) + 300 = 131372. The result is 0 for an element that is
// unused or missing, for bank 0 and for numbers above 1024.
int XS_Perf::elementWaveform(int p, int e, const std::string& model) const
{
    if (!hasData())
        return 0;
    const Buffer* block = elementBlock(p, e);
    const int used = byteAt(block, kElemUsed);
    const int bank = byteAt(block, kElemBank);
    const int number = u16At(block, ElementNumOffset(model));
    if (used <= 0 || bank <= 0 || number < 0 || number > 1024)
        return 0;
    return (bank << 16) + number;
}

void XS_Perf::setElementWaveform(int p, int e, int content, const std::string& model)
{
    if (!hasData())
        return;
    Buffer* block = elementBlock(p, e);
    // A positive content replaces bank and number without touching the used byte. Zero or less
    // only marks the element unused, so its old bank and number remain in the block.
    if (content > 0) {
        putByte(block, kElemBank, (content >> 16) & 0xFF);
        putU16(block, ElementNumOffset(model), content & 0xFFFF);
    } else {
        putByte(block, kElemUsed, 0);
    }
}

// ---------------------------------------------------------------------------
// Curve and arpeggio references
// ---------------------------------------------------------------------------

int XS_Perf::CtrlSetCurveOffset(int c, const std::string& model)
{
    if (c < 0 || c > 15)
        return -1;
    if (model == "Zodover2" || model == "MODX1")
        return 291 + 9 * c;
    if (model == "Zodover3" || model == "MODX2")
        return 371 + 9 * c;
    return -1;
}

// The same spacing of 9 inside a part block, but each of the four models has its own base.
int XS_Perf::PartCtrlSetCurveOffset(int c, const std::string& model)
{
    if (c < 0 || c > 15)
        return -1;
    int base = -1;
    if (model == "Zodover2")
        base = 613;
    else if (model == "MODX1")
        base = 614;
    else if (model == "Zodover3")
        base = 621;
    else if (model == "MODX2")
        base = 622;
    return base < 0 ? -1 : base + 9 * c;
}

int XS_Perf::ctrlSetCurve(int c, const std::string& model) const
{
    const int at = CtrlSetCurveOffset(c, model);
    return hasData() && at >= 0 ? curveAt(&data.common, at) : 0;
}

void XS_Perf::setCtrlSetCurve(int c, int content, const std::string& model)
{
    if (hasData())
        putCurve(&data.common, CtrlSetCurveOffset(c, model), content);
}

int XS_Perf::partCtrlSetCurve(int p, int c, const std::string& model) const
{
    const int at = PartCtrlSetCurveOffset(c, model);
    return hasData() && at >= 0 ? curveAt(partBlock(p), at) : 0;
}

void XS_Perf::setPartCtrlSetCurve(int p, int c, int content, const std::string& model)
{
    if (hasData())
        putCurve(partBlock(p), PartCtrlSetCurveOffset(c, model), content);
}

int XS_Perf::mseqSuperKnobCurve(int a, bool second, const std::string&) const
{
    if (!hasData() || a < 0)
        return 0;
    // The first curve is at 74 and the second at 81, repeated every 50 bytes: the second curve for
    // a = 2 is at 181.
    return curveAt(&data.mseqSuperKnob, (second ? 81 : 74) + 50LL * a);
}

void XS_Perf::setMseqSuperKnobCurve(int a, bool second, int content, const std::string&)
{
    if (hasData() && a >= 0)
        putCurve(&data.mseqSuperKnob, (second ? 81 : 74) + 50LL * a, content);
}

// Parts and audio share the layout of mseqCurveOffset and differ only in the block it is applied
// to.
int XS_Perf::mseqPartCurve(int p, int a, int s, bool second, const std::string&) const
{
    const long long at = mseqCurveOffset(a, s, second);
    return hasData() && at >= 0 ? curveAt(mseqPartBlock(p), at) : 0;
}

void XS_Perf::setMseqPartCurve(int p, int a, int s, bool second, int content, const std::string&)
{
    if (hasData())
        putCurve(mseqPartBlock(p), mseqCurveOffset(a, s, second), content);
}

int XS_Perf::mseqAudioCurve(int a, int s, bool second, const std::string&) const
{
    const long long at = mseqCurveOffset(a, s, second);
    return hasData() && at >= 0 ? curveAt(&data.mseqAudio, at) : 0;
}

void XS_Perf::setMseqAudioCurve(int a, int s, bool second, int content, const std::string&)
{
    if (hasData())
        putCurve(&data.mseqAudio, mseqCurveOffset(a, s, second), content);
}

bool XS_Perf::mseqSuperKnobActive(const std::string&) const
{
    return hasData() && byteAt(&data.mseqSuperKnob, kSuperKnobActive) > 0;
}

bool XS_Perf::mseqPartActive(int p, int a, const std::string&) const
{
    const Buffer* b = mseqPartBlock(p);
    // Two switches must both be on: byte 0 for the whole block and byte 13 of the lane, which is
    // position 423 for lane 1.
    return hasData() && a >= 0 && byteAt(b, 0) > 0 && byteAt(b, kLaneSize * a + 13) > 0;
}

bool XS_Perf::mseqAudioActive(int a, const std::string&) const
{
    const Buffer* b = &data.mseqAudio;
    return hasData() && a >= 0 && byteAt(b, 0) > 0 && byteAt(b, kLaneSize * a + 13) > 0;
}

// Turns a stored arpeggio number into (bank << 16) + index. 0x2800 to 0x28FF is user bank 1, and
// each following run of 256 is one library, starting with bank 2. 0x2A05 gives g = 1, so bank 3,
// index 5. Lower numbers, numbers past the model's last library and missing entries (-1) all give
// 0.
int XS_Perf::userArpId(int p, int r, const std::string& model) const
{
    if (!hasData() || p < 0 || size_t(p) >= data.arpParts.size() || r < 0)
        return 0;
    const int v = u16At(&data.arpParts[size_t(p)], 2LL * r);
    if (v < 0x2800)
        return 0;
    if (v <= 0x28FF)
        return (1 << 16) + (v - 0x2800);
    const int g = (v - 0x2900) >> 8;
    if (g < libraryCount(model))
        return ((g + 2) << 16) + (v & 0xFF);
    return 0;
}

void XS_Perf::setUserArpId(int p, int r, int content, const std::string& model)
{
    if (!hasData() || p < 0 || size_t(p) >= data.arpParts.size() || r < 0)
        return;
    const int bank = content >> 16;
    // v stays 0 for a bank the model does not have, so the old reference is cleared. Otherwise
    // this reverses userArpId: 0x30005 becomes 0x2900 + 0x100 + 5 = 0x2A05. The index must be
    // below 256, or the sum falls into the next bank's run.
    int v = 0;
    if (bank == 1)
        v = 0x2800 + (content & 0xFFFF);
    else if (bank >= 2 && bank <= libraryCount(model) + 1)
        v = 0x2900 + 0x100 * (bank - 2) + (content & 0xFFFF);
    putU16(&data.arpParts[size_t(p)], 2LL * r, v);
}

// ---------------------------------------------------------------------------
// Templates
// ---------------------------------------------------------------------------

std::string XS_Perf::TemplateName(bool drum, const std::string& version)
{
    return qv::sprintf(drum ? "xs_perf_drum_%s.bin" : "xs_perf_awm2_%s.bin", version);
}

// Replaces data with the template and leaves the entry alone, so the catalogue name and flags
// still need updateName afterwards. An unknown version changes nothing, morphReset included.
void XS_Perf::initTemplate(bool drum, const std::string& version)
{
    // Only the versions with templates name a resource: a version text read
    // from a file never reaches the resource lookup.
    if (!XS_Document::ExistsInitForVersion(version))
        return;
    const Buffer bytes = LoadResourceBuffer(TemplateName(drum, version));
    Archive ar;
    ar.openBufferRead(bytes);
    // The template is parsed in the layout of the model that belongs to this version.
    data.fromArchive(XS_Document::ModelOfVersion(version), ar);
    morphReset = true;
}

void XS_Perf::initAWM2(const std::string& version)
{
    initTemplate(false, version);
}

void XS_Perf::initDrum(const std::string& version)
{
    initTemplate(true, version);
}

// ---------------------------------------------------------------------------
// Texts, clipboard
// ---------------------------------------------------------------------------

std::string XS_Perf::info(const std::string& model) const
{
    const Patch p = patch(model);
    return entry.toString() +
           qv::sprintf("\npatch = %s\nbank=%d\ndata_size = %d", p.toString(), BankOfPatch(p, model), data.size);
}

void XS_Perf::toClipboard(const std::string& model, Archive& archive) const
{
    // The model leads the stream because fromClipboard needs it to read the entry and the data,
    // which must follow in this order.
    archive.write_cstring(model);
    entry.toArchive(model, archive);
    data.toArchive(model, archive);
}

void XS_Perf::fromClipboard(Archive& archive)
{
    const std::string model = archive.read_cstring();
    entry.fromArchive(model, archive);
    data.fromArchive(model, archive);
    morphReset = false;
}

void XS_Perf::assertOK(const std::string&) const {}
