// Any results from the CAEN library (return codes, handles, model texts, the inventory's record list and
// count, read bytes) through the CAEN backend: the scan on a COM port, then tag operations as CReader runs
// them. Input: the answers of the library in call order, with the scan and operation choices (one byte each)
// where they are made.
#include "VendorResultFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using fuzz::Operation;
    // No trigger: CAEN readers have none and sleep through its attempts.
    static constexpr Operation kOperations[] = {
        Operation::ResetReader, Operation::RfOn,     Operation::Inventory, Operation::ReadTid,
        Operation::ReadEpc,     Operation::ReadBank, Operation::WriteBank};
    fuzz::vendor::Start(data, size);
    fuzz::RunReader(CReader::BackendCaen, kOperations,
                    [](CReader& reader, uint8_t how) { return reader.ScanCom(1 + (how >> 1) % 9); });
    return 0;
}
