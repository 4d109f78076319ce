// Any bytes as the reply a HARTING reader sends, in pieces as a serial read brings them: the reply scanner
// (frame, checksum in either form, the right reader, PC and command), the exchange's rebuilt reply, then what
// each operation takes from it. Input: the request (its command, whether it went to one reader or to all),
// the operation and its word count, the size of the pieces read, then the bytes.
#include "CommandCodes.h"
#include "FrameCodec.h"
#include "ReaderReplyFuzz.h"
#include "ReplyFrames.h"
#include "SerialReplies.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    constexpr size_t kReplyMax = 512;
    if (size < 3) {
        return 0;
    }
    const uint8_t request = data[0];
    const uint8_t operation = data[1];
    const size_t piece = 1 + data[2] % 64;
    const auto bytes = std::span(data + 3, std::min(size - 3, kReplyMax));
    CReader& reader = fuzz::ReaderWithReceived(bytes);

    // The requests of the operations: version, RF on, trigger, block read, tag function.
    static constexpr uint8_t kCommands[] = {tarnet::kCmdVersion, tarnet::kCmdCarrier, tarnet::kCmdTrigger,
                                            tarnet::kCmdReadBlock, tarnet::kCmdTagFunction};
    const uint8_t command = kCommands[request % sizeof kCommands];
    const uint8_t readerAddress = request & 0x80 ? 0x00 : 0x3F;
    reader::BusReplyScanner scanner({0x11, readerAddress, command});
    // The read ends as soon as the scanner has the reply.
    size_t received = 0;
    while (received < bytes.size() && !scanner.Found()) {
        received = std::min(bytes.size(), received + piece);
        scanner.Scan({reader.m_buffer, received});
    }
    const int32_t returned = harting::TakeReply(reader, received, scanner);
    fuzz::CheckExchange(reader, returned, received);
    if (const size_t length = reader.ReplyLength(); length > 0) {
        // Preamble, start byte, then a frame whose checksum holds and that answers the request.
        const uint8_t* reply = reader.m_buffer;
        FUZZ_CHECK(reply[0] == 0xFF && reply[1] == 0xFF && tarnet::IsStartByte(reply[2]));
        FUZZ_CHECK(reply[length - 1] == tarnet::kEndByte);
        const auto check = tarnet::Crc16(std::span(reply + 2, length - 5));
        FUZZ_CHECK(check.lo == reply[length - 3] && check.hi == reply[length - 2]);
        FUZZ_CHECK(reply[3] == 0x11 && (readerAddress == 0 || reply[4] == readerAddress));
        FUZZ_CHECK(reader::ReplyCodeAnswers(command, reply[5]));
    }
    const int count = 1 + (operation >> 3) % 8;
    switch (operation % 5) {
    case 0:
        harting::StatusOk(reader);
        break;
    case 1: {
        fuzz::Text text;
        text.Check(harting::TakeInventory(reader, text.Data()));
        break;
    }
    case 2: {
        fuzz::Text text;
        text.Check(harting::TakeTid(reader, text.Data()));
        break;
    }
    case 3: {
        fuzz::Words words(8);
        words.Check(harting::TakeEpc(reader, words.Data()));
        break;
    }
    default: {
        fuzz::Words words(static_cast<size_t>(count));
        words.Check(harting::TakeWords(reader, words.Data(), count));
    }
    }
    return 0;
}
