/*
 * Turns an MPC program's element tree into keybanks and waves. For each instrument, pan and key
 * range are read once into a base keybank, which each of its layers copies and refines with its
 * own elements. The lookups rest on one depth-first search, and the numeric ones leave their
 * output alone when an element has no text, so defaults survive. A layer is kept once its sample
 * is found and holds audio; its keybank then refers to the sample by index into `waves`. The
 * finished instrument is appended last.
 */
#include "audio/XPM_Document.h"

#include "audio/Sample.h"
#include "audio/SampleFinder.h"
#include "core/Paths.h"
#include "core/TextConversions.h"
#include "core/XmlElement.h"

#include <exception>
#include <set>
#include <tuple>

namespace {

// Elements of one layer that decide whether two layers are the same; level
// and loop mode are not part of it.
using LayerKey = std::tuple<std::string, int, int, int, int, int, double, int, double, int, int, int>;

// Sample and slice points are taken as given, so the key must be built before a loop from the
// sample file replaces them.
LayerKey keyOf(const std::string& sampleName, const Keybank& z)
{
    return {sampleName, z.rootKey, z.lowKey, z.highKey, z.lowVel, z.highVel, z.pan, z.coarseTune, z.fineTune,
            z.start, z.loopStart, z.loopEnd};
}

const std::string* textOf(const XmlElement& element)
{
    // An element's text is stored as the attribute named "."; null tells an element without text
    // from one whose text is empty.
    const auto it = element.attributes.find(".");
    return it == element.attributes.end() ? nullptr : &it->second;
}

} // namespace

const XmlElement* XPM_Document::findBelow(const XmlElement& parent, std::string_view name)
{
    // An explicit stack replaces recursion, so deep nesting costs heap memory and not call stack.
    std::vector<const XmlElement*> pending{&parent};
    while (!pending.empty()) {
        const XmlElement* e = pending.back();
        pending.pop_back();
        if (e->tag == name)
            return e;
        // Pushed in reverse so that the first child is popped first: for children A and B, A's
        // whole subtree is searched before B.
        for (auto it = e->children.rbegin(); it != e->children.rend(); ++it)
            pending.push_back(*it);
    }
    return nullptr;
}

std::vector<const XmlElement*> XPM_Document::getElements(const XmlElement& parent, std::string_view containerName,
                                                         std::string_view childName)
{
    std::vector<const XmlElement*> result;
    // Only the first container counts; without one the result is empty.
    if (const XmlElement* container = findBelow(parent, containerName))
        for (const XmlElement* child : container->children)
            if (child->tag == childName)
                result.push_back(child);
    return result;
}

bool XPM_Document::getDouble(const XmlElement& element, std::string_view name, double& out)
{
    const XmlElement* found = findBelow(element, name);
    const std::string* text = found ? textOf(*found) : nullptr;
    if (!text)
        return false;
    out = qv::stod(found->attribute("."), 0.0);
    return true;
}

template <class T>
bool XPM_Document::getInt(const XmlElement& element, std::string_view name, T& out)
{
    const XmlElement* found = findBelow(element, name);
    const std::string* text = found ? textOf(*found) : nullptr;
    if (!text)
        return false;
    // The cast wraps for narrow types: 300 stored in an unsigned char becomes 44.
    out = static_cast<T>(qv::stoi(found->attribute(".")));
    return true;
}

// The template's body is visible in this source file only, so each T used elsewhere needs an
// instantiation here or the program does not link.
template bool XPM_Document::getInt<unsigned char>(const XmlElement&, std::string_view, unsigned char&);
template bool XPM_Document::getInt<int>(const XmlElement&, std::string_view, int&);

bool XPM_Document::getString(const XmlElement& element, std::string_view name, std::string& out)
{
    if (const XmlElement* found = findBelow(element, name))
        out = found->attribute(".");
    return !out.empty();
}

bool XPM_Document::fromFile(const std::string& path)
{
    // Checked before reset(), so a refused path leaves the document as it was.
    if (!MatchesExtensions(path, {"xpm"}))
        return false;
    reset();
    std::string folder;
    try {
        folder = GetParentPath(path);
    } catch (const std::exception&) {
        folder.assign(1, '.');
    }
    // Read as a regular file only (never a FIFO or device), then parsed from
    // memory: the reader opens nothing else.
    std::string text;
    SampleFinder::readRegularFile(path, text);
    XmlDocument xml;
    xml.addString(text);
    Instrument result;
    result.name = GetNiceFileTitle(path);

    SampleFinder finder;
    // Shared by all instruments, so a layer repeated under another instrument is dropped too.
    std::set<LayerKey> seen;
    // Without a root the list is empty, the loop is skipped and a named instrument without
    // keybanks is still added.
    const std::vector<const XmlElement*> instrumentElements =
        xml.root ? getElements(*xml.root, "Instruments", "Instrument") : std::vector<const XmlElement*>{};
    for (const XmlElement* instrument : instrumentElements) {
        Keybank base;
        getDouble(*instrument, "Pan", base.pan);
        getInt(*instrument, "LowNote", base.lowKey);
        getInt(*instrument, "HighNote", base.highKey);

        for (const XmlElement* layer : getElements(*instrument, "Layers", "Layer")) {
            std::string sampleName;
            if (const XmlElement* e = findBelow(*layer, "SampleName"))
                sampleName = e->attribute(".");
            if (sampleName.empty())
                continue;
            const std::string samplePath = finder.find(folder, sampleName + ".WAV", SampleFinder::Names::Plain);
            if (samplePath.empty())
                continue;

            // A fresh copy for each layer keeps one layer's values from leaking into the next.
            Keybank zone = base;
            getDouble(*layer, "Volume", zone.level);
            getInt(*layer, "VelStart", zone.lowVel);
            getInt(*layer, "VelEnd", zone.highVel);
            getInt(*layer, "TuneCoarse", zone.coarseTune);
            getInt(*layer, "SliceStart", zone.start);
            // The end of the slice serves as the end of the loop.
            getInt(*layer, "SliceEnd", zone.loopEnd);
            getInt(*layer, "SliceLoopStart", zone.loopStart);
            int loop = 0;
            if (getInt(*layer, "SliceLoop", loop) && loop != 0)
                zone.loopMode = 1;
            // The MPC stores the root note + 1; 0 means none.
            int root = 0;
            getInt(*layer, "RootNote", root);
            // A stored 61 gives key 60. With no root, a zone covering one key takes that key (low
            // and high 36 give 36); a wider one gets 255.
            if (root != 0)
                zone.rootKey = static_cast<uint8_t>(root - 1);
            else
                zone.rootKey = zone.lowKey == zone.highKey ? zone.lowKey : 255;
            int fine = 0;
            getInt(*layer, "TuneFine", fine);
            // Hundredths become a fraction: 25 gives 0.25.
            zone.fineTune = fine / 100.0;

            // Tested before the sample is loaded, so a duplicate costs no file read.
            const LayerKey key = keyOf(sampleName, zone);
            if (seen.count(key))
                continue;
            Sample sample;
            sample.fromFile(samplePath);
            if (sample.audio.left.empty())
                continue;
            // Recorded only after a successful load, so `seen` holds imported layers alone.
            seen.insert(key);
            waves.push_back(std::move(sample.audio));
            // The index is valid only after the push. The audio has been moved out of `sample` by
            // now, but its zone is still read below.
            zone.wave = static_cast<int>(waves.size() - 1);
            // A loop start of 0 in the program lets the sample file's loop in. All three points
            // are replaced together, so start and end never come from different sources; the loop
            // mode stays as the program set it.
            if (zone.loopStart == 0 && sample.zone.loopStart != 0) {
                zone.start = sample.zone.start;
                zone.loopStart = sample.zone.loopStart;
                zone.loopEnd = sample.zone.loopEnd;
            }
            result.keybanks.push_back(zone);
        }
    }
    instruments.push_back(std::move(result));
    return true;
}
