#pragma once
// The headless stand-ins of the native controls (text fields, lists, trees,
// calendars, the native-widget backend) for the life of the object, whatever
// makers earlier tests of the binary installed; the previous ones come back
// afterwards.
#include "ui/NCalendarCtrl.h"
#include "ui/NEdit.h"
#include "ui/NListView.h"
#include "ui/NTreeView.h"
#include "ui/NWidget.h"

namespace uitest {

class HeadlessNatives
{
public:
    HeadlessNatives()
        : edits(ui::NEditPrivate::setMaker({})), lists(NListViewPrivate::setMaker({})),
          trees(NTreeViewPrivate::setMaker({})), calendars(NCalendarPrivate::setMaker({})),
          backend(ui::SetNWidgetBackend({}))
    {
    }
    ~HeadlessNatives()
    {
        ui::NEditPrivate::setMaker(std::move(edits));
        NListViewPrivate::setMaker(std::move(lists));
        NTreeViewPrivate::setMaker(std::move(trees));
        NCalendarPrivate::setMaker(std::move(calendars));
        ui::SetNWidgetBackend(std::move(backend));
    }
    HeadlessNatives(const HeadlessNatives&) = delete;
    HeadlessNatives& operator=(const HeadlessNatives&) = delete;

private:
    ui::NEditPrivate::Maker edits;
    NListViewPrivate::Maker lists;
    NTreeViewPrivate::Maker trees;
    NCalendarPrivate::Maker calendars;
    ui::NWidgetBackend backend;
};

} // namespace uitest
