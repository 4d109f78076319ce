// Radio link of the bus: frames through the outside radio library (CRadioLib), which hands over received
// bytes in whatever pieces it has; bytes after a frame's end wait for the next frame.
#pragma once

#include "Link.h"
#include "RadioLib.h"

namespace tarnet {

class CRadioLink final : public ILink {
public:
    // The wait of one collection.
    static constexpr int kCollectMs = 300;

    CRadioLib& Library() { return m_library; }

    bool DropStaleInput(QuietWait wait) override;
    bool Send(std::span<const uint8_t> frame) override { return m_library.SendData(frame) == 0; }
    std::span<const uint8_t> CollectReply(int32_t) override { return Collect(nullptr); }
    std::span<const uint8_t> CollectMessage(const std::atomic<int32_t>& running, int32_t) override {
        return Collect(&running);
    }
    bool InputPending() override { return !m_pending.empty(); }
    void ForgetPendingInput() override { m_pending.clear(); }
    // Asks the library every millisecond until bytes wait or `waitMs` has passed.
    long ReadSome(std::span<uint8_t> buffer, int waitMs) override;
    int32_t Close() override { return m_library.CloseRadio() == 0 ? 1 : 0; }

private:
    // With `keepWaiting`, the collection also ends as soon as the flag is clear.
    std::span<const uint8_t> Collect(const std::atomic<int32_t>* keepWaiting);
    // Fetches the bytes waiting in the library as pending input; false when none wait.
    bool FetchWaiting();

    CRadioLib m_library;
    FrameCollector m_collector{FrameCollector::Mode::Stream};
    Bytes m_pending; // bytes received after the end of the last frame
};

} // namespace tarnet
