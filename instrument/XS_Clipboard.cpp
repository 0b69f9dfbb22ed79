// The records of the clipboard files and the performance and live-set
// clipboards.
#include "instrument/XS_Clipboard.h"

#include "instrument/X7_Document.h"

namespace XS_ClipboardRecord {

void write(const XS_Perf& item, Archive& archive) { item.toClipboard(kModel, archive); }
void write(const XS_Wave& item, Archive& archive) { item.toClipboard(kModel, archive); }
void write(const XS_Keybank& item, Archive& archive) { item.toClipboard(kModel, archive); }
void write(const XS_Morph& item, Archive& archive) { item.toClipboard(kModel, archive); }
void write(const XS_Arp& item, Archive& archive) { item.toClipboard(kModel, archive); }
void write(const XS_Curve& item, Archive& archive) { item.toClipboard(kModel, archive); }
void write(const XS_Live& item, Archive& archive) { item.toClipboard(kModel, archive); }

bool read(XS_Perf& item, Archive& archive)
{
    item.fromClipboard(archive);
    return true;
}
bool read(XS_Wave& item, Archive& archive) { return item.fromClipboard(archive); }
bool read(XS_Keybank& item, Archive& archive) { return item.fromClipboard(archive); }
bool read(XS_Morph& item, Archive& archive)
{
    item.fromClipboard(archive);
    return true;
}
bool read(XS_Arp& item, Archive& archive)
{
    item.fromClipboard(archive);
    return true;
}
bool read(XS_Curve& item, Archive& archive)
{
    item.fromClipboard(archive);
    return true;
}
bool read(XS_Live& item, Archive& archive)
{
    item.fromClipboard(archive);
    return true;
}

void outOfMemory(bool copying)
{
    if (Document::errorBox)
        Document::errorBox(copying ? "Copy error: Out of memory" : "Paste error: Out of memory", "");
}

} // namespace XS_ClipboardRecord

namespace {

template <class T>
qv::vector<T*> withData(const qv::vector<T*>& list)
{
    qv::vector<T*> result;
    for (T* item : list)
        if (item && item->hasData())
            result.push_back(item);
    return result;
}

} // namespace

bool X7_PerfClipboard::copyPerfs(const qv::vector<XS_Perf*>& list, const X7_Document& document)
{
    const std::string& v = document.version;
    bool ok = toClipboard(v, list);
    ok = waves.toClipboard(v, document.perfsWaves(list)) && ok;
    ok = morphs.toClipboard(v, withData(document.perfsMorphs(list))) && ok;
    ok = arps.toClipboard(v, document.perfsArps(list)) && ok;
    ok = curves.toClipboard(v, document.perfsCurves(list)) && ok;
    return ok;
}

namespace {

// An empty clipboard reads as nothing to paste, not as a failure.
template <class T>
bool loadOrEmpty(XS_ItemClipboard<T>& clipboard)
{
    return clipboard.count < 1 || clipboard.loadItems();
}

} // namespace

bool X7_PerfClipboard::loadAll()
{
    freeItems();
    bool ok = loadOrEmpty<XS_Perf>(*this);
    ok = loadOrEmpty(waves) && ok;
    ok = loadOrEmpty(morphs) && ok;
    ok = loadOrEmpty(arps) && ok;
    ok = loadOrEmpty(curves) && ok;
    return ok;
}

void X7_PerfClipboard::freeItems()
{
    clearDocument();
    waves.clearDocument();
    morphs.clearDocument();
    arps.clearDocument();
    curves.clearDocument();
}

bool X7_LiveClipboard::copyLives(const qv::vector<XS_Live*>& list, const X7_Document& document)
{
    source = document.serial;
    bool ok = toClipboard(document.version, list);
    ok = perfs.copyPerfs(document.livesPerfs(list), document) && ok;
    return ok;
}
