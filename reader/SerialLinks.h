// The timed read that recognises the end of a reply on the serial links of the SCEMTEC, HARTING and METRATEC
// readers.
#pragma once

#include <cstddef>
#include <cstdint>

class wxIOBase;

// What tells the serial links of the SCEMTEC, HARTING and METRATEC readers apart besides their framing.
struct SerialLinkRow {
    int baud;
    int pauseMs; // between writing a request and reading its reply
    size_t replyMax;
    const char* powerOffText;
};

// Reads into `buffer` until the byte `distance` places before the end of what has arrived is `terminator`,
// `max` bytes have arrived, the port fails or `timeoutMs` runs out. The test is made once per read, at that
// position only. Returns the count of bytes received.
size_t ReadUntilTerminator(wxIOBase& port, uint8_t* buffer, size_t max, int timeoutMs, uint8_t terminator,
                           size_t distance);
