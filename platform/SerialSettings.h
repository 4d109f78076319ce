// Line settings of a serial port, the same on every platform.
#pragma once

namespace platform {

enum class SerialParity { None, Even, Odd };

struct SerialSettings {
    int baud = 115200;
    SerialParity parity = SerialParity::None;
    int stopBits = 1; // 1 or 2
};

} // namespace platform
