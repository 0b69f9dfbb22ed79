/*
 * Keeps a most-recent-first list of texts in the application profile and works on it by reading,
 * changing and writing the whole list. The widget holds no copy, so the completer callback sees
 * entries added since setup. Without a key or an application object, reads give an empty list and
 * writes do nothing, though setItem still fills the field.
 */
#include "ui/HistoryCombo.h"

#include "core/CoreApp.h"
#include "core/StringUtils.h"
#include "ui/FilePrompts.h"
#include "ui/Layout.h"

#include <algorithm>

namespace ui {

namespace {
const char* const kSection = "HistoryCombo";
}

HistoryCombo::HistoryCombo(Window& window) : EditBox(window) {}

HistoryCombo::~HistoryCombo() = default;

void HistoryCombo::setupHistory(const std::string& key, int maxCount, const qv::vector<std::string>& defaults)
{
    m_key = key;
    m_maxCount = maxCount;
    // defaults is captured by value because the callback outlives this call.
    setCompleterData([this, defaults](std::string_view) { return readHistory(defaults); });
    showArrowButton(true);
}

qv::vector<std::string> HistoryCombo::readHistory(const qv::vector<std::string>& defaults) const
{
    CoreApp* app = CoreApp::instance();
    if (m_key.empty() || !app)
        return {};
    const std::string value = app->readProfileString(kSection, m_key, qx<char>::join(defaults, "|"));
    return qx<char>::split(value, '|');
}

void HistoryCombo::writeHistory(const qv::vector<std::string>& items)
{
    CoreApp* app = CoreApp::instance();
    if (m_key.empty() || !app)
        return;
    app->writeProfileString(kSection, m_key, qx<char>::join(items, "|"));
}

void HistoryCombo::setItem(const std::string& text)
{
    if (text.empty())
        return;
    setText(text);
    // The new text goes first and equal entries are skipped: with a maximum of 3, a|b|c becomes
    // b|a|c after b, or d|a|b after d.
    qv::vector<std::string> list{text};
    for (std::string& entry : readHistory({}))
        if (std::find(list.begin(), list.end(), entry) == list.end())
            list.push_back(std::move(entry));
    if (m_maxCount > 0 && static_cast<int>(list.size()) > m_maxCount)
        list.resize(static_cast<std::size_t>(m_maxCount));
    writeHistory(list);
}

void HistoryCombo::setFirstItem()
{
    const qv::vector<std::string> list = readHistory({});
    if (!list.empty())
        setText(list.front());
}

FileChooser::FileChooser(const std::string& text, const std::string& title, const std::string& filter,
                         const std::string& key, Window& window)
    : HistoryCombo(window)
{
    // The key and limit must be set before setItem, which stores the starting text with them.
    setupHistory(key, 10, {});
    setItem(text);
    m_browse = boxLayout()->addColumn(new ClickWidget("open.png", window));
    Connector::connect(m_browse->clicked, [this, title, filter, key] {
        setFocused();
        const std::string path = PromptFileOpen(filter, title, key);
        if (path.empty())
            return;
        setItem(path);
        selectAll();
    });
}

FileChooser::~FileChooser() = default;

} // namespace ui
