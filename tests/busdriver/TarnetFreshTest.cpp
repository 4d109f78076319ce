// What a process sees before it opens any link.
#include "Tarnet.h"

#include <gtest/gtest.h>

TEST(TarnetBeforeAnyOpen, DefaultsAndCommandsFailToSend) {
    EXPECT_EQ(QRD_getTimeout(), 1000);
    EXPECT_EQ(QRD_getSourceAddress(), 0x11);
    EXPECT_EQ(QRD_IsOpen(), 0);
    EXPECT_EQ(QRD_Close(), 1);
    // Nothing opened yet: three send tries fail.
    EXPECT_EQ(QRD_Reset(1), QRD_E_LINK);
    VersionRecord record{};
    EXPECT_EQ(QRD_getVersion(1, 0, &record), QRD_E_LINK);
    EXPECT_EQ(QRD_setTimeout(250), 1);
    EXPECT_EQ(QRD_getTimeout(), 250);
}
