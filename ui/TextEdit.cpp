#include "ui/TextEdit.h"

#include "core/CoreApp.h"

namespace ui {

TextEdit::TextEdit(Window& window) : NComposite<NTextEdit>(window)
{
    Connector::connect(m_native->textChanged, [this](const std::string& text) {
        if (CoreApp::isGuiThread()) {
            textChanged(text);
            return;
        }
        CoreApp::post([this, alive = std::weak_ptr<int>(m_alive), text] {
            if (!alive.expired())
                textChanged(text);
        });
    });
}

TextEdit::~TextEdit() = default;

} // namespace ui
