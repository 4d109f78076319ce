// Any bytes as the reply a METRATEC reader sends: the exchange's one-line rule and error replies, then what
// each operation takes from the line. Input: a selector (operation and word count), then the bytes.
#include "ReaderReplyFuzz.h"
#include "SerialReplies.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    constexpr size_t kReplyMax = 512;
    if (size < 1) {
        return 0;
    }
    const uint8_t selector = data[0];
    const auto received = std::span(data + 1, std::min(size - 1, kReplyMax));
    CReader& reader = fuzz::ReaderWithReceived(received);
    const int32_t returned = metratec::TakeReply(reader, received.size());
    fuzz::CheckExchange(reader, returned, received.size());
    if (const size_t length = reader.ReplyLength(); length > 0) {
        // Exactly one line, ended by its CR.
        FUZZ_CHECK(std::count(reader.m_buffer, reader.m_buffer + length, 0x0D) == 1);
        FUZZ_CHECK(reader.m_buffer[length - 1] == 0x0D);
    }
    const int count = 1 + (selector >> 2) % 32;
    switch (selector % 4) {
    case 0:
        metratec::WriteDone(reader);
        break;
    case 1: {
        fuzz::Text text;
        text.Check(selector & 4 ? metratec::TakeInventory(reader, text.Data())
                                : metratec::TakeTid(reader, text.Data()));
        break;
    }
    default: {
        fuzz::Words words(static_cast<size_t>(count));
        words.Check(metratec::TakeWords(reader, words.Data(), count));
    }
    }
    return 0;
}
