#pragma once
// The one way the edit fields open the parameter search dialog: a value
// field, a patch field or a file field asks for a search over its choices
// on a window. The librarian installs the real dialog at start-up; until
// then (and in tests) the opener is a replaceable function.
#include <functional>

class MidiEdit;
class MidiFileEdit;
class MidiPatchEdit;
namespace ui {
class Window;
}

struct ParamSearchRequest
{
    // Exactly one field is set.
    MidiEdit* edit = nullptr;
    MidiPatchEdit* patch = nullptr;
    MidiFileEdit* file = nullptr;
    ui::Window* window = nullptr;
};

using ParamSearchOpener = std::function<void(const ParamSearchRequest&)>;
// Returns the previous opener; an empty one opens nothing.
ParamSearchOpener SetParamSearchOpener(ParamSearchOpener opener);
void OpenParamSearch(const ParamSearchRequest& request);
