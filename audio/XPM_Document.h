#pragma once
// XPM_Document: reads an MPC XML program into one Instrument: every layer of
// every instrument of the program whose sample is found beside the program
// becomes one Keybank, its sample one wave. Identical layers (same sample,
// keys, velocities, pan, tuning and slice points) are imported once.
//
// The XML is read by the framework's own reader, which loads no DTD and
// expands no external entity: an entity it cannot expand stays text.
#include "audio/InstrumentFile.h"

#include <string>
#include <string_view>
#include <vector>

class XmlElement;

class XPM_Document : public InstrumentFile
{
public:
    // Reads the file; false only when its extension is not "xpm". A file
    // that does not parse gives one instrument without keybanks.
    bool fromFile(const std::string& path);

    // The first element named `name` at or below `parent` (the element
    // itself, then its descendants depth first), or null.
    static const XmlElement* findBelow(const XmlElement& parent, std::string_view name);
    // The direct children named childName of the first element named
    // containerName below parent, in order.
    static std::vector<const XmlElement*> getElements(const XmlElement& parent, std::string_view containerName,
                                                      std::string_view childName);
    // When an element `name` below `element` has a text: out = the text read
    // as a number (0 when it does not parse), true. Else false, out kept.
    static bool getDouble(const XmlElement& element, std::string_view name, double& out);
    // The same with an integer (optional "-", then digits; anything else
    // reads 0), stored in T (an 8-bit T keeps the low 8 bits).
    template <class T>
    static bool getInt(const XmlElement& element, std::string_view name, T& out);
    // out = the text of the element below; true when out is not empty.
    static bool getString(const XmlElement& element, std::string_view name, std::string& out);
};
