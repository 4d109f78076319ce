// Line settings of a serial port, the same on every platform.
#pragma once

namespace platform {

enum class SerialParity { None, Even, Odd };

struct SerialSettings {
    int baud = 115200;
    SerialParity parity = SerialParity::None;
    int stopBits = 1; // 1 or 2
};

// Bits one character takes on the line: a start bit, 8 data bits, the parity bit if any and the stop bits.
constexpr int BitsPerCharacter(const SerialSettings& settings) {
    return 1 + 8 + (settings.parity != SerialParity::None ? 1 : 0) + (settings.stopBits == 2 ? 2 : 1);
}

} // namespace platform
