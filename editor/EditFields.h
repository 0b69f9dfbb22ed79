#pragma once
// The edit fields a panel description makes: "edit" and "combo" (MidiEdit),
// "string" (MidiString), "patch" (MidiPatchEdit) and "file" (MidiFileEdit).
// The panel loader's field factory makes them through this function.
#include "editor/CommonInfo.h"

#include <string>

class IMidiCtrl;
class Panel;
class XmlElement;

// The field of the tag with its description read from the element; null
// for other tags.
IMidiCtrl* MakeEditField(Panel& panel, const std::string& tag, const XmlElement* element, const CommonInfo& common,
                         const Iter& iter);
