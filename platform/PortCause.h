// What opening a serial port meets, on every platform.
#pragma once

namespace platform {

// Why a port can or cannot serve a reader, as opening it shows.
enum class PortCause {
    Usable,     // it opens as a serial port: a reader there did not answer
    NoSuchPort, // no device at the path, or no device for the COM number
    NotSerial,  // it opens but is no terminal (/dev/null, a plain file, a folder; on Windows a device without
                // a serial state)
    NoPermission, // the user may not open it (Linux: not in the dialout group; Windows: access
                  // denied)
    Busy,         // another program holds it
    OpenFailed    // any other failure of open
};

} // namespace platform
