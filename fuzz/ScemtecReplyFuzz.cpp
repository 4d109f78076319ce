// Any bytes as the reply a SCEMTEC reader sends: the exchange's reply finder and block check, then what each
// operation takes from it. Input: a selector (operation and word count), then the bytes as received.
#include "ReaderReplyFuzz.h"
#include "SerialReplies.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    constexpr size_t kReplyMax = 2048;
    if (size < 1) {
        return 0;
    }
    const uint8_t selector = data[0];
    const auto received = std::span(data + 1, std::min(size - 1, kReplyMax));
    CReader& reader = fuzz::ReaderWithReceived(received);
    const int32_t returned = scemtec::TakeReply(reader, received.size());
    fuzz::CheckExchange(reader, returned, received.size());
    if (const size_t length = reader.ReplyLength(); length > 0) {
        // A reply is used only once its block check byte holds: STX XOR text XOR ETX.
        uint8_t bcc = 0;
        for (size_t i = 1; i + 1 < length; ++i) {
            bcc ^= reader.m_buffer[i];
        }
        FUZZ_CHECK(reader.m_buffer[1] == 0x02 && reader.m_buffer[length - 2] == 0x03);
        FUZZ_CHECK(bcc == reader.m_buffer[length - 1]);
    }
    const int count = 1 + (selector >> 2) % 8;
    switch (selector % 4) {
    case 0:
        scemtec::Acknowledged(reader);
        scemtec::WriteDone(reader);
        break;
    case 1: {
        fuzz::Text text;
        text.Check(scemtec::TakeText(reader, selector & 4 ? 7 : 2, text.Data()));
        break;
    }
    default: {
        fuzz::Words words(static_cast<size_t>(count));
        words.Check(scemtec::TakeWords(reader, words.Data(), count));
    }
    }
    return 0;
}
