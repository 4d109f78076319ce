// What a real reader and its serial line do to the replies, for fault tests: the reader takes a while for
// each answer, and every so many replies one comes late, behind junk bytes, cut off in the middle, with one
// byte garbled, byte by byte, with bytes after its end, or twice; or the reader chatters instead of
// answering, restarts in the middle of a reply, or goes away altogether. The faults are counted over all
// replies of the device, from the last time they were set; a period of 0 switches a fault off.
#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>
#include <span>
#include <vector>

#include "DeviceEndpoint.h"

namespace sim {

struct LineFaults {
    // Every reply comes this long after its request: the reader's own working time. A request that arrives
    // meanwhile is answered after it, the same working time later.
    std::chrono::milliseconds answerTime{0};
    int lateEvery = 0; // every k-th reply comes `lateBy` late
    std::chrono::milliseconds lateBy{1300};
    // At most this many replies come late (0: no limit), so that one late reply can be put on any request.
    int lateTimes = 0;
    // A late reply overtaken: the reader answers the requests that follow it meanwhile and sends the late one
    // after their replies, as a reader whose host processor answers at once while its radio module still
    // finishes a tag operation. Otherwise a late reply holds back everything behind it.
    bool lateOvertakes = false;
    int junkEvery = 0;   // every k-th reply follows kLineJunk on the line
    int cutEvery = 0;    // every k-th reply stops after its first half; the rest never comes
    int garbleEvery = 0; // every k-th reply has its middle byte changed by kGarbleMask
    // Every k-th reply comes byte by byte, `trickleGap` between bytes.
    int trickleEvery = 0;
    std::chrono::milliseconds trickleGap{20};
    int trailEvery = 0; // every k-th reply is followed by kLineJunk
    // Every k-th reply goes out twice, the copy `repeatAfter` after the first: the reader took the request
    // twice, as when a host repeats a request the reader had already answered.
    int repeatEvery = 0;
    std::chrono::milliseconds repeatAfter{0};
    // Instead of every k-th reply the reader sends kLineJunk over and over for `chatterFor`: bytes that never
    // end a frame or line.
    int chatterEvery = 0;
    std::chrono::milliseconds chatterFor{1500};
    // Every k-th reply stops after its first half and the reader restarts: for `resetTime` it hears nothing,
    // and what was sent to it meanwhile is lost.
    int resetEvery = 0;
    std::chrono::milliseconds resetTime{300};
    // Every k-th reply stops after its first half and the device goes away: its pseudo-terminal hangs up, its
    // TCP connection closes. A device on a pseudo-terminal comes back only when it is started again.
    int vanishEvery = 0;
    bool operator==(const LineFaults&) const = default;
};

// Noise before a reply: none of the bytes that start or end a frame or line of the simulated protocols.
inline constexpr uint8_t kLineJunk[] = {0x00, 0x55, 0xAA, 0x7F, 0x11};
// Bit 6 turned over: on an ASCII line it makes a hex digit a character that is none.
inline constexpr uint8_t kGarbleMask = 0x40;

// Sends a device's replies through the line faults it is set to. Thread-safe: tests set the faults while the
// endpoint's thread sends.
class LineFaultInjector {
public:
    // Also starts counting replies afresh.
    void Set(const LineFaults& faults);
    LineFaults Get() const;
    // Replies that a fault hit (a working time alone is none), over the injector's life.
    long FaultedReplies() const;
    // Sends one whole reply as the faults say; false when the endpoint stopped during a pause or the device
    // went away. Late replies that overtaken ones come due first.
    bool Deliver(std::span<const uint8_t> reply, DeviceOutput& out);
    // Sends the overtaken late replies whose time has come, in the order they come due. The device calls it
    // while its line is idle, too.
    void SendDue(DeviceOutput& out);
    // Overtaken late replies not yet sent.
    size_t HeldReplies() const;

private:
    struct Held {
        std::chrono::steady_clock::time_point due;
        std::vector<uint8_t> bytes;
    };

    mutable std::mutex m_mutex;
    LineFaults m_faults;
    int m_replies = 0;
    int m_late = 0; // replies made late since the faults were set
    long m_faulted = 0;
    std::vector<Held> m_held; // in the order they come due
};

} // namespace sim
