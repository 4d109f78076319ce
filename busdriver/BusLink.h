// The library's one link state and its exchange engine: encode a request, send it on the open link, collect
// the reply, check responder and checksum, hand the decoded reply to the command.
//
// Exchanges are serialised by the busy flag only: a second exchange while one runs fails at once with
// QRD_E_BUSY. Commands build their body with RequestBody, call Exchange and read the Reply; failures travel
// as TarnetError and become results at the export (CommandExports.h).
//
// A background listener (reading unsolicited frames between exchanges) fits in as follows: it runs only while
// m_listenerRunning is set, reads the link only while Busy() is clear, collects with the same transport
// primitives (CSerialLink::ReadByte, CNetLink::ReadChunk into PendingInput(), CRadioLib) and FrameCollector,
// and is stopped by StopListener, which every exchange calls after setting busy.
#pragma once

#include "FrameCodec.h"
#include "NetLink.h"
#include "RadioLib.h"
#include "SerialLink.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>

namespace tarnet {

enum LinkKind : int32_t { LINK_NONE = -1, LINK_SERIAL = 0, LINK_RADIO = 1, LINK_NET = 2, LINK_CLOSED = 3 };

// A decoded reply: [start, destination, source, command, status, data...], at least 5 bytes.
struct Reply {
    Bytes bytes;
    uint8_t Command() const { return bytes[3]; }
    uint8_t Status() const { return bytes[4]; }
    // Reply length n: the bytes before the checksum, start byte included.
    size_t Length() const { return bytes.size(); }
    std::span<const uint8_t> Data() const { return std::span(bytes).subspan(5); }
};

class CBusLink {
public:
    static constexpr int kSendTries = 3;
    static constexpr int kChecksumAttempts = 3;
    static constexpr int kRadioCollectMs = 300;
    static constexpr int kListenerStopWaitMs = 300;
    // Bytes one serial collection reads at most before it gives up on a line that never ends a frame.
    static constexpr size_t kSerialCollectLimit = 1024;

    CBusLink();
    ~CBusLink();

    // Runs one request. `body` is [destination, source, command, data...].
    Reply Exchange(std::span<const uint8_t> body);
    bool Busy() const { return m_busy.load() != 0; }
    void StopListener();

    // Body head for a command to `address` (low byte) from the host's source address.
    Bytes RequestBody(int32_t address, uint8_t command) const;
    // Fails with QRD_E_CLOSED when the link is LINK_CLOSED.
    void RequireNotClosed() const;

    // Link control (no exchange, no busy flag).
    int32_t OpenSerial(int32_t port, int32_t baud);
    int32_t CloseSerial() { return m_serial.Close(); }
    int32_t SerialIsOpen() const { return m_serial.IsOpen() ? 1 : 0; }
    int32_t SetSerialBaud(int32_t baud) { return m_serial.SetBaud(baud); }
    int32_t OpenNetwork(const char* host, int32_t port);
    int32_t CloseNetwork() { return m_net.Close(); }
    int32_t SelectRadio(int32_t radio);
    int32_t CloseRadio();
    int32_t AttachedRadios() { return m_radio.AttachedRadios(); }

    int32_t ReplyTimeout() const { return m_replyTimeoutMs; }
    int32_t SetReplyTimeout(int32_t milliseconds);
    uint8_t SourceAddress() const { return m_sourceAddress; }
    void SetSourceAddress(uint8_t address) { m_sourceAddress = address; }
    Routing RoutingSetting() const { return m_routing; }
    void SetRouting(Routing routing) { m_routing = routing; }
    LinkKind Link() const { return m_link; }
    int32_t LastReplyLength() const { return m_replyLength; }

    CSerialLink& Serial() { return m_serial; }
    CNetLink& Net() { return m_net; }
    CRadioLib& Radio() { return m_radio; }
    Bytes& PendingInput() { return m_pendingInput; }

private:
    bool SendFrame(std::span<const uint8_t> frame);
    Bytes CollectFrame();
    Bytes CollectSerial();
    Bytes CollectNet();
    Bytes CollectRadio();
    void CloseSocketForOpen();

    std::atomic<int32_t> m_replyLength{0};
    LinkKind m_link = LINK_NONE;
    int32_t m_replyTimeoutMs = 1000;
    Bytes m_pendingInput; // radio and TCP bytes received after the end of a frame
    std::atomic<int32_t> m_busy{0};
    uint8_t m_sourceAddress = 0x11;
    Routing m_routing;
    CSerialLink m_serial;
    CRadioLib m_radio;
    CNetLink m_net;
    std::thread m_listenerThread;
    std::atomic<int32_t> m_listenerRunning{0};
};

// The link state of this process, created when the library is loaded and kept until the process ends.
CBusLink& TheBusLink();

} // namespace tarnet
