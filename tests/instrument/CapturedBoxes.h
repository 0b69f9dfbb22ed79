#pragma once
// Captures the error and warning boxes the document code shows, for the
// lifetime of the object, and restores the previous hooks afterwards.
#include "instrument/X7_Document.h"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace testsupport {

// Every captured box as (message, title), in the order shown.
inline std::vector<std::pair<std::string, std::string>> g_boxes;

inline void captureBox(std::string_view message, std::string_view title)
{
    g_boxes.emplace_back(std::string(message), std::string(title));
}

class CapturedBoxes
{
public:
    CapturedBoxes()
        : m_error(std::exchange(Document::errorBox, &captureBox)),
          m_warning(std::exchange(X7_Document::warningBox, &captureBox))
    {
        g_boxes.clear();
    }
    ~CapturedBoxes()
    {
        Document::errorBox = m_error;
        X7_Document::warningBox = m_warning;
    }
    CapturedBoxes(const CapturedBoxes&) = delete;
    CapturedBoxes& operator=(const CapturedBoxes&) = delete;

private:
    Document::ErrorBoxFunction m_error;
    X7_Document::WarningFunction m_warning;
};

} // namespace testsupport
