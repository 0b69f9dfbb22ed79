/*
 * Forwards the native editor's changes through EmitOnGui, with a weak reference that expires when
 * this object is destroyed.
 */
#include "ui/TextEdit.h"

#include "ui/GuiSignal.h"

namespace ui {

TextEdit::TextEdit(Window& window) : NComposite<NTextEdit>(window)
{
    Connector::connect(m_native->textChanged,
                       [this](const std::string& text) { EmitOnGui(textChanged, std::weak_ptr<int>(m_alive), text); });
}

TextEdit::~TextEdit() = default;

} // namespace ui
