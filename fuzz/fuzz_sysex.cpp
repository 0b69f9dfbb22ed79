// System exclusive messages as they arrive from a MIDI port: the layout, the
// instrument's fields and the monitor's texts of any byte sequence.
#include "fuzz/FuzzSupport.h"
#include "midi/MidiParam.h"
#include "midi/Sysex.h"
#include "core/RichText.h"

#include <span>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Sysex message{std::span<const uint8_t>(data, size)};
    (void)message.model();
    (void)message.isValidBulk();
    (void)message.isLastOfBulk();
    (void)message.address();
    (void)message.getParameterPos(MidiParam(0x310018, 2, false));
    (void)message.printAnalysis();
    (void)message.printColored();
    message.updateChecksum();
    return 0;
}
