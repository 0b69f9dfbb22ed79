/*
 * Copies a zone's root key and velocity limits beside a given name; its key range is left out.
 */
#include "audio/KeybankInfo.h"

#include "audio/Keybank.h"

KeybankInfo get_keybank_info(const std::string& name, const Keybank& zone)
{
    KeybankInfo info;
    info.name = name;
    info.rootKey = zone.rootKey;
    info.velocityLow = zone.lowVel;
    info.velocityHigh = zone.highVel;
    return info;
}
