// The main window's set-up, help and list context-menu commands.
#include "app/Ferrowin.h"

void Ferrowin::onSetupCommand(int /*id*/)
{
}
