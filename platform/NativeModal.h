#pragma once
// The depth of native modal loops that run now: file dialogs, menu tracking
// and the clipboard wait raise it. While it is above 0 the GUI task timer
// does not drain the task queue; tasks posted meanwhile run after the modal
// loop has returned.

namespace NativeModal {

void raise();
void lower();
int depth();

// Raises the depth for the lifetime of the object.
class Scope
{
public:
    Scope() { raise(); }
    ~Scope() { lower(); }
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;
};

} // namespace NativeModal
