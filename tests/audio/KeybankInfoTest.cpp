// The file-name record of a keybank taken from a sample's zone.
#include "audio/Keybank.h"
#include "audio/KeybankInfo.h"

#include <gtest/gtest.h>

TEST(KeybankInfo, TakesTheNameRootAndVelocityRangeOfTheZone)
{
    Keybank zone;
    zone.rootKey = 48;
    zone.lowVel = 65;
    zone.highVel = 127;
    zone.lowKey = 3; // not part of the record
    const KeybankInfo info = get_keybank_info("Strings", zone);
    EXPECT_EQ(info, (KeybankInfo{"Strings", 48, 65, 127}));
    // A default zone: root 60, every velocity from 0.
    EXPECT_EQ(get_keybank_info("", Keybank{}), (KeybankInfo{"", 60, 0, 127}));
}
