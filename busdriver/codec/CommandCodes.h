// Command codes of the bus protocol. A reader echoes the request's code in its reply unless noted.
#pragma once

#include <cstdint>

namespace tarnet {

constexpr uint8_t kCmdReset = 0x01;
constexpr uint8_t kCmdVersion = 0x02;
constexpr uint8_t kCmdActive = 0x03;
constexpr uint8_t kCmdSetAddress = 0x04;
constexpr uint8_t kCmdTiming = 0x06;
constexpr uint8_t kCmdConfiguration = 0x09;
constexpr uint8_t kCmdKeys = 0x09; // same code as the configuration; the data tell them apart
constexpr uint8_t kCmdMode = 0x0A;
constexpr uint8_t kCmdPolling = 0x0B;
constexpr uint8_t kCmdStatusMessage = 0x0D; // status request, and the status message a reader sends itself
constexpr uint8_t kCmdResetStatus = 0x0E;
constexpr uint8_t kCmdOutputs = 0x0F;
constexpr uint8_t kCmdFile = 0x10;
constexpr uint8_t kCmdDiagnose = 0x11;
constexpr uint8_t kCmdTimer = 0x13;
constexpr uint8_t kCmdTimestamp = 0x34;
constexpr uint8_t kCmdShortMessage = 0x40; // transponder message, short form
constexpr uint8_t kCmdLongMessage = 0x41;  // transponder message and transponder replies
constexpr uint8_t kCmdCarrier = 0x81;
constexpr uint8_t kCmdInventory = 0x82;
constexpr uint8_t kCmdReadBlock = 0x83;
constexpr uint8_t kCmdWriteBlock = 0x84;
constexpr uint8_t kCmdTrigger = 0x85;
constexpr uint8_t kCmdSecurity = 0x86;
constexpr uint8_t kCmdAfi = 0x87;
constexpr uint8_t kCmdTagFunction = 0x88;

} // namespace tarnet
