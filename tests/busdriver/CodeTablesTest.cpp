#include "CodeTables.h"

#include <gtest/gtest.h>

using namespace tarnet;

TEST(TagTypes, EveryTypeTravelsAndComesBack) {
    for (int32_t type = 0; type < kTagTypeCount; ++type) {
        const auto code = TagTypeToWire(type);
        ASSERT_TRUE(code) << type;
        const int32_t expected = type == 31 ? 7 : type; // 31 is sent like 7
        EXPECT_EQ(TagTypeFromWire(*code), expected) << type;
    }
    EXPECT_EQ(TagTypeToWire(5), 0x10);
    EXPECT_EQ(TagTypeToWire(31), 0x00);
    EXPECT_EQ(TagTypeFromWire(0x57), 31);
    EXPECT_EQ(TagTypeFromWire(0x00), 7);
    EXPECT_FALSE(TagTypeToWire(-1));
    EXPECT_FALSE(TagTypeToWire(39));
    for (uint8_t unknown : {0x11, 0x63, 0xFF}) {
        EXPECT_FALSE(TagTypeFromWire(unknown)) << int(unknown);
    }
}

TEST(Formats, FourKnownBytes) {
    EXPECT_EQ(FormatFromWire(0x00), 0);
    EXPECT_EQ(FormatFromWire(0x01), 1);
    EXPECT_EQ(FormatFromWire(0x02), 2);
    EXPECT_EQ(FormatFromWire(0x80), 3);
    EXPECT_FALSE(FormatFromWire(0x03));
    EXPECT_FALSE(FormatFromWire(0x81));
}

TEST(DeviceTypes, CodeCharacterAndSpace) {
    struct Case {
        uint8_t code;
        uint8_t second;
        int32_t type;
    };
    const Case cases[] = {{'?', ' ', 0},   {'r', ' ', 3},  {0x8B, ' ', 5}, {')', ' ', 12},
                          {0xB2, ' ', 23}, {'r', 'x', -1}, {'z', ' ', -1}, {0x00, ' ', -1}};
    for (const auto& c : cases) {
        EXPECT_EQ(DeviceTypeFromWire(c.code, c.second), c.type) << int(c.code);
    }
    for (int32_t type = 0; type < 24; ++type) {
        const auto code = DeviceTypeToWire(type);
        ASSERT_TRUE(code);
        EXPECT_EQ(DeviceTypeFromWire(*code, ' '), type >= 10 && type <= 12 ? 12 : type) << type;
    }
    EXPECT_FALSE(DeviceTypeToWire(24));
    EXPECT_FALSE(DeviceTypeToWire(-1));
}
