/*
 * Makes the edit field that matches an element's tag. The common description, already read by the
 * caller, is copied into the kind's own one, the element's attributes are added, and the new
 * control is built on the panel's window.
 */
#include "editor/EditFields.h"

#include "editor/MidiEdit.h"
#include "editor/MidiFileEdit.h"
#include "editor/MidiPatchEdit.h"
#include "editor/MidiString.h"
#include "editor/Panel.h"
#include "editor/PanelDescription.h"

#include <algorithm>

IMidiCtrl* MakeEditField(Panel& panel, const std::string& tag, const XmlElement* e, const CommonInfo& common,
                         const Iter& iter)
{
    ui::Window& window = panel.window();
    if (tag == "edit" || tag == "combo")
        return new MidiEdit(window, &panel, panel.readEditInfo(e, common, iter));
    if (tag == "string") {
        StringInfo info;
        // Assigns just the base part, so the fields specific to strings keep their defaults until
        // read below.
        static_cast<CommonInfo&>(info) = common;
        panel.readParam(e, info.param, iter);
        info.chars = desc::present(e, "chars", 10);
        // A count outside 1 to 1024 falls back to 10 instead of being clamped, so 2000 gives 10.
        if (info.chars <= 0 || info.chars > 1024)
            info.chars = 10;
        info.text = desc::text(e, "text");
        iter.parseTitle(info.text);
        info.readonly = desc::flag(e, "readonly");
        info.small = desc::flag(e, "small");
        // Comes after the common copy because it overrides the height taken from there.
        if (info.small)
            info.height = 17;
        return new MidiString(window, &panel, info);
    }
    if (tag == "patch") {
        PatchEditInfo info;
        static_cast<CommonInfo&>(info) = common;
        panel.readParam(e, info.param, iter);
        info.banks = desc::text(e, "banks");
        info.no_names = desc::flag(e, "no_names");
        info.category_section = desc::text(e, "category_section");
        info.change_on_byte = desc::flag(e, "change_on_byte");
        info.disable_send = desc::flag(e, "disable_send");
        info.disable_browse = desc::flag(e, "disable_browse");
        info.allow_off = desc::flag(e, "allow_off");
        // Here 0 is kept, and 2000 becomes 1024.
        info.chars = std::clamp(desc::integer(e, "chars"), 0, 1024);
        return new MidiPatchEdit(window, &panel, info);
    }
    if (tag == "file") {
        FileEditInfo info;
        static_cast<CommonInfo&>(info) = common;
        return new MidiFileEdit(window, &panel, info);
    }
    return nullptr;
}
