// Any results from the FEIG libraries (return codes, reply and frame bytes, lengths, handles, version texts)
// through the FEIG backend: the scan on a COM port or USB, then reader management and tag operations as
// CReader runs them. Input: the answers of the libraries in call order, with the scan and operation choices
// (one byte each) where they are made.
#include "VendorResultFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using fuzz::Operation;
    static constexpr Operation kOperations[] = {
        Operation::ResetReader,     Operation::Anticollision, Operation::ResetConfiguration,
        Operation::LibraryVersions, Operation::RfOn,          Operation::TriggerOn,
        Operation::TriggerOff,      Operation::Inventory,     Operation::ReadTid,
        Operation::ReadEpc,         Operation::ReadBank,      Operation::WriteBank};
    fuzz::vendor::Start(data, size);
    fuzz::RunReader(CReader::BackendFeig, kOperations, [](CReader& reader, uint8_t how) {
        return how & 1 ? reader.ScanUsb(1 + (how >> 1) % 2) : reader.ScanCom(1 + (how >> 1) % 9);
    });
    return 0;
}
