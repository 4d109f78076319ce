// Reply data into the caller's records: version, transponder, counted bytes, configuration and messages.
// Each record sits in a block of exactly its size, filled with a canary value: a write past the record is a
// sanitizer finding, and a failing reply must leave every byte as it was. Input: one selector byte, then the
// reply data (or the decoded frame for messages and configuration).
#include "FuzzCheck.h"
#include "ReplyRecords.h"

#include <cstddef>
#include <span>

using namespace tarnet;

namespace {

constexpr uint8_t kCanary = 0xC5;

template <typename Record, typename Fill> void Check(Fill&& fill, size_t keptFrom = sizeof(Record)) {
    fuzz::ExactBlock record(sizeof(Record), kCanary);
    const fuzz::ExactBlock before(sizeof(Record), kCanary);
    const int32_t result = fill(record.As<Record>());
    if (result != 0) {
        FUZZ_CHECK(record.Same(before));
        return;
    }
    FUZZ_CHECK(record.Untouched(keptFrom, sizeof(Record), kCanary));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) {
        return 0;
    }
    const std::span<const uint8_t> bytes(data + 1, size - 1);
    switch (data[0] % 7) {
    case 0:
        Check<VersionRecord>([&](VersionRecord& r) { return FillVersionRecord(bytes, r); });
        break;
    case 1:
        // The identity part leaves the block fields alone.
        Check<TransponderRecord>(
            [&](TransponderRecord& r) { return FillTransponderRecord(bytes, TransponderPart::Identity, r); },
            offsetof(TransponderRecord, blockCount));
        break;
    case 2: {
        fuzz::ExactBlock record(sizeof(TransponderRecord), kCanary);
        auto& r = record.As<TransponderRecord>();
        if (FillTransponderRecord(bytes, TransponderPart::WithBlocks, r) == 0) {
            FUZZ_CHECK(r.spare == kCanary);
            const size_t used = offsetof(TransponderRecord, blockData) + size_t{r.blockCount} * r.blockSize;
            FUZZ_CHECK(used <= sizeof(TransponderRecord));
            FUZZ_CHECK(record.Untouched(used, sizeof(TransponderRecord), kCanary));
        }
        break;
    }
    case 3: {
        fuzz::ExactBlock counted(TARNET_COUNTED_BYTES_SIZE, kCanary);
        if (FillCountedBytes(bytes, counted.Data()) == 0) {
            FUZZ_CHECK(counted.Data()[0] == bytes.size());
            FUZZ_CHECK(bytes.empty() || std::memcmp(counted.Data() + 1, bytes.data(), bytes.size()) == 0);
        } else {
            FUZZ_CHECK(counted.Untouched(0, TARNET_COUNTED_BYTES_SIZE, kCanary));
        }
        break;
    }
    case 4:
        Check<ConfigRecord>([&](ConfigRecord& r) { return FillConfigRecord(bytes, r); });
        break;
    case 5:
    case 6: {
        const auto origin = data[0] % 7 == 5 ? MessageOrigin::Queued : MessageOrigin::PollReply;
        Check<MessageRecord>([&](MessageRecord& r) { return ParseMessage(bytes, origin, r); });
        break;
    }
    }
    return 0;
}
