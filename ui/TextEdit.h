#pragma once
// A multi-line text editor in the toolkit's drawn frame that republishes
// every change of its text.
#include "core/Signal.h"
#include "ui/NComposite.h"
#include "ui/NEdit.h"

#include <memory>
#include <string>

namespace ui {

class TextEdit : public NComposite<NTextEdit>
{
public:
    explicit TextEdit(Window& window);
    ~TextEdit() override;

    // The whole text after every change (posted when raised off the GUI thread).
    qv::signal<std::string> textChanged;

private:
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
};

} // namespace ui
