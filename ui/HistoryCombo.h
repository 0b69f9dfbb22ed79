#pragma once
// An edit box that remembers the texts committed in it, most recent first,
// in the settings ("HistoryCombo", key; entries joined by "|") and offers
// them through its drop-down button; and a file chooser, a history combo for
// a path with a browse button that opens the open-file prompt.
#include "ui/EditBox.h"

#include <string>

namespace ui {

class HistoryCombo : public EditBox
{
public:
    explicit HistoryCombo(Window& window);
    ~HistoryCombo() override;

    // Stores the key and the maximum count (0 or less: no limit), offers the
    // stored list (or the defaults while nothing is stored) in the completer
    // whatever is typed, and shows the drop-down button.
    void setupHistory(const std::string& key, int maxCount, const qv::vector<std::string>& defaults);
    // The stored list, the defaults when nothing is stored; nothing without a key.
    qv::vector<std::string> readHistory(const qv::vector<std::string>& defaults) const;
    void writeHistory(const qv::vector<std::string>& items);
    // Puts the text into the field and at the head of the history (earlier
    // equal entries go; the oldest beyond the maximum go). An empty text
    // changes nothing.
    void setItem(const std::string& text);
    // Puts the most recent stored entry into the field, if there is one.
    void setFirstItem();

    const std::string& historyKey() const { return m_key; }
    int maxCount() const { return m_maxCount; }

private:
    std::string m_key;
    int m_maxCount = 16;
};

class FileChooser : public HistoryCombo
{
public:
    // The history under the key keeps 10 paths; the key also names the
    // folder the open prompt remembers.
    FileChooser(const std::string& text, const std::string& title, const std::string& filter, const std::string& key,
                Window& window);
    ~FileChooser() override;

    ClickWidget* browseButton() const { return m_browse; }

private:
    ClickWidget* m_browse = nullptr;
};

} // namespace ui
