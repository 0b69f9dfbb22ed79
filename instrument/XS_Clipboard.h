#pragma once
// The program's own clipboards of copied items. A copy writes the items, in
// the "Zodover3" layouts whatever the source file's model, into a temporary
// file "xi_<n>.tmp" of the application's temporary folder; a paste reads the
// file back into free-standing items. Between copies a clipboard holds only
// its file and the number of items copied.
//
// Clipboard file (big-endian): a 4-byte item count, then one record per item,
// each beginning with the model text and a zero byte.
//
// XS_ItemsDoc<T>: the items document the file is written from and read into.
// XS_ItemClipboard<T>: one clipboard of one item kind.
// X7_PerfClipboard: performances with the waveforms, smart-morph items,
// arpeggios and curves they use (five files). X7_LiveClipboard: live sets
// with their performances and everything those use (six files).
#include "core/Archive.h"
#include "core/Document.h"
#include "core/Vector.h"
#include "instrument/XS_Arp.h"
#include "instrument/XS_Keybank.h"
#include "instrument/XS_Live.h"
#include "instrument/XS_Morph.h"
#include "instrument/XS_Perf.h"
#include "instrument/XS_Wave.h"

#include <memory>
#include <new>
#include <string>

class X7_Document;

// How one item kind is written to and read from a clipboard file.
namespace XS_ClipboardRecord {
// The model every record is written in.
inline const std::string kModel = "Zodover3";

void write(const XS_Perf& item, Archive& archive);
void write(const XS_Wave& item, Archive& archive);
void write(const XS_Keybank& item, Archive& archive);
void write(const XS_Morph& item, Archive& archive);
void write(const XS_Arp& item, Archive& archive);
void write(const XS_Curve& item, Archive& archive);
void write(const XS_Live& item, Archive& archive);
// False when the record cannot be read (a keybank record whose channel count
// is neither 1 nor 2).
bool read(XS_Perf& item, Archive& archive);
bool read(XS_Wave& item, Archive& archive);
bool read(XS_Keybank& item, Archive& archive);
bool read(XS_Morph& item, Archive& archive);
bool read(XS_Arp& item, Archive& archive);
bool read(XS_Curve& item, Archive& archive);
bool read(XS_Live& item, Archive& archive);

// The fewest bytes one record of the kind takes: the model text and its zero
// byte, and at least the record's first length or size field.
constexpr long long MinimumSize(const XS_Keybank*) { return 9 + XS_Keybank::RECORD_SIZE + 4; }
constexpr long long MinimumSize(const void*) { return 9 + 4; }

// Shows "Copy error: Out of memory" or "Paste error: Out of memory".
void outOfMemory(bool copying);
} // namespace XS_ClipboardRecord

// A copy takes no item of a damaged file whose data its load did not find
// (a performance, live set, Smart Morph item, arpeggio or curve without its
// data, a keybank without its sample data, a waveform with such keybanks or
// with sample data that no keybank record takes), nor the performances and
// live sets that use one: it would carry nothing but a name, and pasted it
// would open as something else, or make the file it went into tell of
// damage it never had. Each of these returns true, after telling the user
// what was lost and that nothing was copied, when the items to copy hold
// such an item. Every copy into a clipboard asks it first, and so do the
// drops that paste the items of another window without one.
bool XS_CopyRefused(const qv::vector<XS_Perf*>& items);
bool XS_CopyRefused(const qv::vector<XS_Wave*>& items);
bool XS_CopyRefused(const qv::vector<XS_Keybank*>& items);
bool XS_CopyRefused(const qv::vector<XS_Morph*>& items);
bool XS_CopyRefused(const qv::vector<XS_Arp*>& items);
bool XS_CopyRefused(const qv::vector<XS_Curve*>& items);
bool XS_CopyRefused(const qv::vector<XS_Live*>& items);
// The same for waveforms to be merged: what one of them kept cannot be
// joined to another's keybanks.
bool XS_MergeRefused(const qv::vector<XS_Wave*>& items);

template <class T>
class XS_ItemsDoc : public Document
{
public:
    XS_ItemsDoc() = default;
    ~XS_ItemsDoc() override { clearDocument(); }

    // The copied items, owned.
    qv::ptr_vector<T> items;
    // The format version of the document the items were copied from; for
    // keybanks, the model name of that document. Kept in memory only.
    std::string version;

    bool checkHeader(const std::string&) const override { return true; }
    void clearDocument() override { items.deleteAll(); }

    // Empties the document, keeps the version and appends a deep copy of
    // each item. When memory runs out: empty, and an error box.
    bool initialize(const std::string& sourceVersion, const qv::vector<T*>& list)
    {
        clearDocument();
        try {
            version = sourceVersion;
            items.reserve(list.size());
            for (const T* item : list) {
                if (!item)
                    continue;
                auto copy = std::make_unique<T>(*item);
                items.push_back(copy.get());
                copy.release();
            }
        } catch (const std::bad_alloc&) {
            clearDocument();
            XS_ClipboardRecord::outOfMemory(true);
            return false;
        }
        return true;
    }

    // The count, then each item's record in the "Zodover3" layouts.
    bool storeDocument(Archive& archive) override
    {
        archive.writeValue_BE(static_cast<unsigned>(items.size()), 4);
        for (const T* item : items)
            XS_ClipboardRecord::write(*item, archive);
        return true;
    }

    // Reads a clipboard file into new items. A count below 1 (2^31 or more
    // as stored) loads nothing. Records are read while the data left can
    // hold one, so a count larger than the file stops at its end. False when
    // a record cannot be read (the items before it stay) or memory runs out
    // (no items, with an error box).
    bool loadDocument(Archive& archive) override
    {
        clearDocument();
        archive.seek(0);
        const int count = static_cast<int>(archive.readValue_BE(4));
        if (count < 1)
            return true;
        constexpr long long minimum = XS_ClipboardRecord::MinimumSize(static_cast<const T*>(nullptr));
        try {
            for (int i = 0; i < count; ++i) {
                const long long start = archive.pos();
                if (archive.size() - start < minimum)
                    break;
                auto item = std::make_unique<T>();
                if (!XS_ClipboardRecord::read(*item, archive))
                    return false;
                items.push_back(item.get());
                item.release();
                if (archive.pos() <= start)
                    break;
            }
        } catch (const std::bad_alloc&) {
            clearDocument();
            XS_ClipboardRecord::outOfMemory(false);
            return false;
        }
        return true;
    }
};

template <class T>
class XS_ItemClipboard : public XS_ItemsDoc<T>
{
public:
    XS_ItemClipboard() = default;
    ~XS_ItemClipboard() override = default;

    // The clipboard's temporary file; its destruction deletes the file.
    Archive archive;
    // Items written by the last copy; 0 until the first copy.
    int count = 0;

    // Copies the items: the previous file is deleted, a new one written, and
    // the in-memory copies dropped again. False when the file could not be
    // made (the count still tells how many items were to be copied), and
    // when the items hold one that lost its data (XS_CopyRefused): the
    // clipboard then keeps what it held.
    bool toClipboard(const std::string& sourceVersion, const qv::vector<T*>& list)
    {
        if (XS_CopyRefused(list))
            return false;
        int n = 0;
        for (const T* item : list)
            n += item ? 1 : 0;
        count = n;
        this->initialize(sourceVersion, list);
        const bool opened = !archive.openTempFileWrite("xi").empty();
        if (opened)
            this->storeDocument(archive);
        archive.close();
        const bool written = opened && !archive.failed();
        this->clearDocument();
        return written;
    }

    // The paste side: when the clipboard holds items, reads its file back
    // into `items` (the caller deletes them with clearDocument when done).
    // False when there is nothing to paste or the file cannot be read.
    bool loadItems()
    {
        this->clearDocument();
        if (count < 1)
            return false;
        if (!archive.openTempFileRead()) {
            archive.close();
            return false;
        }
        const bool ok = this->loadDocument(archive);
        archive.close();
        return ok;
    }
};

class X7_PerfClipboard : public XS_ItemClipboard<XS_Perf>
{
public:
    X7_PerfClipboard() = default;
    ~X7_PerfClipboard() override = default;

    XS_ItemClipboard<XS_Wave> waves;
    XS_ItemClipboard<XS_Morph> morphs;
    XS_ItemClipboard<XS_Arp> arps;
    XS_ItemClipboard<XS_Curve> curves;

    // The performances, then the waveforms, smart-morph items, arpeggios and
    // curves they use, with the document's format version. False when a
    // file could not be made, and, with nothing copied, when one of these
    // items lost its data.
    bool copyPerfs(const qv::vector<XS_Perf*>& list, const X7_Document& document);
    // Reads all five files back for a paste; false when one cannot be read.
    bool loadAll();
    // Deletes the items loaded for a paste.
    void freeItems();
};

class X7_LiveClipboard : public XS_ItemClipboard<XS_Live>
{
public:
    X7_LiveClipboard() = default;
    ~X7_LiveClipboard() override = default;

    X7_PerfClipboard perfs;
    // The serial of the document copied from (X7_Document::serial); 0 before
    // the first copy. Kept in memory only.
    uint64_t source = 0;

    // The live sets, then the performances they use through copyPerfs.
    // False as for copyPerfs.
    bool copyLives(const qv::vector<XS_Live*>& list, const X7_Document& document);
};
