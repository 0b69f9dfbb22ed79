/*
 * Lets the user pick, save and delete named profiles, each a .prf file in one folder per
 * application title and kind. The constructor prepares that folder, builds the edit box and
 * buttons and connects them to the handlers. Picking, saving and deleting turn the name into a
 * path through getFilename and stop when it is empty. The widget never reads or writes a profile's
 * content; it passes the path to the owner by signal.
 */
#include "ui/ProfileWidget.h"

#include "core/Archive.h"
#include "core/CoreApp.h"
#include "core/EnumFiles.h"
#include "core/FileOperations.h"
#include "core/Formatter.h"
#include "core/Paths.h"
#include "core/TextConversions.h"
#include "ui/Button.h"
#include "ui/EditBox.h"
#include "ui/GuiSignal.h"
#include "ui/Label.h"
#include "ui/Layout.h"
#include "ui/MessageBox.h"
#include "ui/NComposite.h"

namespace ui {

namespace {

Button* flatButton(const std::string& icon, Window& window)
{
    auto* b = new Button(std::string(), window);
    b->setFlat(true);
    b->setIcon(icon);
    return b;
}

} // namespace

ProfileWidget::ProfileWidget(const std::string& label, const std::string& kind, Window& window)
    : CompositeWidget(window)
{
    CoreApp* app = CoreApp::instance();
    const std::string config = app ? app->configFolder() : std::string();
    const std::string title = app ? app->title : std::string();
    m_folder = qv::sprintf("%s/%s/Profiles/%s", config, ValidFilename(title), ValidFilename(kind));
    // Made in advance, because onSave creates its files directly in this folder.
    CreatePath(m_folder);

    m_edit = new EditBox(window);
    // The folder is listed anew whenever the edit box asks for names, so saved and deleted
    // profiles show up without a refresh.
    m_edit->setCompleterData([this](std::string_view) { return getProfileNames(); });
    m_edit->showArrowButton(true);
    m_clear = flatButton("clean.png", window);
    m_save = flatButton("save.png", window);
    m_delete = flatButton("delete.png", window);
    Connector::connect(m_clear->clicked, [this] { onClear(); });
    Connector::connect(m_save->clicked, [this] { onSave(); });
    Connector::connect(m_delete->clicked, [this] { onDelete(); });
    Connector::connect(m_edit->completed, [this](const std::string& name) { onPicked(name); });

    auto* layout = new VLayout(*this);
    // back() needs a non-empty string. "Presets" becomes "Presets:", while a label that already
    // ends in a colon is left alone; without a label m_label is not assigned.
    if (!label.empty())
        m_label = layout->addVerticalLabel(label.back() == ':' ? label : label + ":", window);
    auto* row = new HLayout(*this, 2);
    row->addExpanded(m_edit, 1);
    row->addSpacer(window, 5);
    for (Button* b : {m_clear, m_save, m_delete})
        row->addFixedWithSize(b, 20, 20);
    layout->addRow(row);
    setWidgetLayout(layout);
}

ProfileWidget::~ProfileWidget()
{
    // The connected lambdas capture this, so the connections are dropped before the members go.
    disconnectAll();
    detail::DeleteUnplacedLayout(widgetLayout());
}

std::string ProfileWidget::getFilename(const std::string& name) const
{
    // An empty result means that the name has no usable form; callers test for it before touching
    // a file.
    const std::string clean = ValidFilename(name);
    if (clean.empty())
        return {};
    return qv::sprintf("%s/%s.prf", m_folder, clean);
}

std::string ProfileWidget::getProfileName(const std::string& path) { return GetFileTitle(path); }

qv::vector<std::string> ProfileWidget::getProfileNames() const
{
    qv::vector<std::string> names;
    for (const std::string& path : EnumFiles(m_folder, {"prf"}, false))
        names.push_back(getProfileName(path));
    return names;
}

void ProfileWidget::setToolTips(const std::string& clearTip, const std::string& saveTip, const std::string& deleteTip)
{
    m_clear->setTip(clearTip);
    m_save->setTip(saveTip);
    m_delete->setTip(deleteTip);
}

void ProfileWidget::clearText() { m_edit->setText({}); }

void ProfileWidget::onPicked(const std::string& name)
{
    const std::string path = getFilename(name);
    if (path.empty())
        return;
    // The box also holds typed text, and a listed file may have vanished since, so the name need
    // not match a profile.
    if (!FileExists(path)) {
        error("Can't read profile!", {});
        return;
    }
    // The weak reference does not keep m_alive in existence; it expires once the widget has let go
    // of it.
    EmitOnGui(profileSelected, std::weak_ptr<int>(m_alive), path);
}

void ProfileWidget::onClear() { EmitOnGui(cleared, std::weak_ptr<int>(m_alive)); }

void ProfileWidget::onSave()
{
    const std::string path = getFilename(m_edit->text());
    if (path.empty())
        return;
    if (FileExists(path)) {
        // Cancelling leaves the file and the text as they are and sends no signal.
        if (!okCancel(TR("Replace profile?|Θέλετε να αντικαταστήσετε το υπάρχον προφίλ;")))
            return;
    } else {
        // Only a new name gets an empty file; an existing profile keeps its
        // bytes until the owner replaces them.
        Archive file;
        if (!file.openNewFileWrite(path)) {
            error("Can't create profile!", {});
            return;
        }
        file.close();
    }
    // Sent only when the file exists, newly created or confirmed for replacement, so the owner
    // receives a path to fill.
    EmitOnGui(profileSaved, std::weak_ptr<int>(m_alive), path);
    // Shows the name as the path gives it, which can differ from the typed text after
    // ValidFilename.
    m_edit->setText(getProfileName(path));
    m_edit->selectAll();
}

void ProfileWidget::onDelete()
{
    const std::string path = getFilename(m_edit->text());
    if (path.empty())
        return;
    // Taken from the path, so the question names the file that will be deleted rather than the raw
    // text.
    const std::string name = getProfileName(path);
    if (!okCancel(qv::sprintf(TR("Delete profile '%s'?|Διαγραφή προφίλ '%s';"), name, name)))
        return;
    // Sends no signal and leaves the name in the box, so saving again would create an empty file
    // under it.
    DeleteFile(path);
}

} // namespace ui
