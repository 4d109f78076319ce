// What the FEIG and CAEN result fuzz targets share: the reader object of the run with the fuzz-side library
// loaded the way the application loads the vendor's, the tag operations as CReader runs them, and the checks
// of what each leaves behind.
#pragma once

#include "ReaderReplyFuzz.h"
#include "VendorAnswers.h"

#include "CaenInterface.h"
#include "DynamicLibrary.h"
#include "FeigInterface.h"

#include <dlfcn.h>
#include <span>

namespace fuzz {

// Whether the reader's loader, looking for `fileName`, finds this fuzz-side library: without it a run would
// only ever see absent libraries.
inline bool LoadsFuzzLibrary(const char* fileName, const char* entry) {
    void* module = platform::LoadLibraryBesideProgram(fileName);
    if (module == nullptr) {
        return false;
    }
    Dl_info found{};
    Dl_info ours{};
    const bool same = dladdr(dlsym(module, entry), &found) != 0 &&
                      dladdr(reinterpret_cast<void*>(&vendor::Start), &ours) != 0 &&
                      found.dli_fbase == ours.dli_fbase;
    dlclose(module);
    return same;
}

// The one reader object, disconnected and with a clean buffer at the start of each run, selected for
// `backend`. Its backends loaded the fuzz-side libraries when it was made.
inline CReader& VendorReader(CheckingConsole& console, int backend) {
    // The scan looks up the device of each COM port; no devices keeps runs alike on every machine (and fast).
    static const bool noDevices = setenv("TAGMETER_COM_PORTS", "", 1) == 0;
    FUZZ_CHECK(noDevices);
    const platform::LibraryFileNames& files = platform::LibraryFiles();
    static const bool loads = LoadsFuzzLibrary(files.feisc, "FEISC_NewReader") &&
                              LoadsFuzzLibrary(files.fecom, "FECOM_OpenPort") &&
                              LoadsFuzzLibrary(files.feusb, "FEUSB_ScanAndOpen") &&
                              LoadsFuzzLibrary(files.caen, "CaenReader_Connect");
    FUZZ_CHECK(loads);
    static CReader reader(&console);
    FUZZ_CHECK(!reader.IsConnected() && vendor::OpenHandles() == 0);
    std::memset(reader.m_buffer, 0, sizeof reader.m_buffer);
    reader.m_result = 0;
    reader.SelectScan(backend);
    return reader;
}

// A scan step either connects the backend, through what it opened in the library, with a reader of its own
// profile rows, or leaves nothing open.
inline void CheckScan(const CReader& reader, bool connected, int backend) {
    FUZZ_CHECK(connected == reader.IsConnected());
    if (connected) {
        FUZZ_CHECK(reader.GetBackend() == backend && reader.Profile().vendor == backend &&
                   reader.Profile().typeCode != 0 && vendor::OpenHandles() > 0);
    } else {
        FUZZ_CHECK(reader.GetBackend() == CReader::BackendNone && vendor::OpenHandles() == 0);
    }
}

// Words of a bank read in a block of exactly address + count words. Words before `address` are never
// written; from it on, a passed read fills all `count` with 16-bit values, a failed one only the pieces that
// passed before it (a prefix, possibly empty), leaving the rest untouched.
class BankWords {
public:
    static constexpr uint8_t kFill = 0xA5;
    BankWords(int address, int count)
        : m_block(static_cast<size_t>(address + count) * sizeof(int32_t), kFill), m_address(address),
          m_count(count) {}
    int32_t* Data() { return reinterpret_cast<int32_t*>(m_block.Data()); }
    void Check(bool passed) const {
        FUZZ_CHECK(m_block.Untouched(0, Offset(m_address), kFill));
        int filled = 0;
        while (filled < m_count &&
               !m_block.Untouched(Offset(m_address + filled), Offset(m_address + filled + 1), kFill)) {
            int32_t word;
            std::memcpy(&word, m_block.Data() + Offset(m_address + filled), sizeof word);
            FUZZ_CHECK(word >= 0 && word <= 0xFFFF);
            ++filled;
        }
        FUZZ_CHECK(m_block.Untouched(Offset(m_address + filled), m_block.Size(), kFill));
        FUZZ_CHECK(!passed || filled == m_count);
    }
    // After a passed read each word is the one the library delivered for its address: none came from
    // elsewhere in the reply, from beyond its length or from an earlier one.
    void CheckDelivered(int bank) const {
        for (int k = m_address; k < m_address + m_count; ++k) {
            int32_t word;
            std::memcpy(&word, m_block.Data() + Offset(k), sizeof word);
            int delivered = -1;
            FUZZ_CHECK(vendor::DeliveredWord(bank, k, delivered) && word == delivered);
        }
    }

private:
    static size_t Offset(int word) { return static_cast<size_t>(word) * sizeof(int32_t); }
    ExactBlock m_block;
    int m_address;
    int m_count;
};

// The tag operations and reader management calls a run picks from, by the next answer byte.
enum class Operation {
    ResetReader,
    Anticollision,
    ResetConfiguration,
    LibraryVersions,
    RfOn,
    TriggerOn, // without the wait after it: only readers with a trigger, the others sleep through it
    TriggerOff,
    Inventory,
    ReadTid,
    ReadEpc,
    ReadBank,
    WriteBank,
};

// Runs one operation with its arguments from the answers and checks the outcome: its result is m_result, 0
// exactly when it passed and then with outputs filled in range; a failure leaves its outputs untouched and
// writes a console line that names it. The connection stays.
inline void RunOperation(CReader& reader, const CheckingConsole& console, Operation operation,
                         CReader::Attempts inventoryAttempts) {
    const size_t failuresBefore = console.failures;
    int32_t result = 0;
    bool judged = true; // management calls report their result but write no failure line
    switch (operation) {
    case Operation::ResetReader:
        result = reader.ResetReader();
        judged = false;
        break;
    case Operation::Anticollision:
        result = reader.SetAnticollision(vendor::Byte() & 1);
        judged = false;
        break;
    case Operation::ResetConfiguration:
        result = reader.ResetConfigEeprom();
        judged = false;
        break;
    case Operation::LibraryVersions: {
        Text report;
        reader.CheckLibraryVersions(report.Data());
        report.Check(true);
        result = reader.m_result;
        judged = false;
        break;
    }
    case Operation::RfOn:
        result = reader.RfOn();
        break;
    case Operation::TriggerOn:
        result = reader.TriggerOn();
        break;
    case Operation::TriggerOff:
        result = reader.TriggerOff();
        break;
    case Operation::Inventory:
    case Operation::ReadTid: {
        Text text;
        result = operation == Operation::Inventory ? reader.Inventory(text.Data(), inventoryAttempts)
                                                   : reader.ReadTid(text.Data());
        text.Check(result == 0);
        break;
    }
    case Operation::ReadEpc: {
        Words words(64);
        result = reader.ReadEpc(words.Data());
        words.Check(result == 0);
        break;
    }
    case Operation::ReadBank: {
        const int bank = vendor::Byte() % 4;
        const int address = vendor::Byte() % 64;
        const int count = vendor::Byte();
        BankWords words(address, count);
        result = reader.ReadBank(words.Data(), bank, address, count);
        words.Check(result == 0);
        if (result == 0) {
            words.CheckDelivered(bank);
        }
        break;
    }
    case Operation::WriteBank: {
        const int bank = vendor::Byte() % 4;
        const int address = vendor::Byte() % 64;
        const int value = vendor::Byte() << 8 | vendor::Byte();
        result = reader.WriteBank(bank, address, value);
        // A write that passed asked the library for this word and nothing else.
        vendor::WordWrite written{};
        FUZZ_CHECK(result != 0 || (vendor::LastWrite(written) && written.bank == bank &&
                                   written.address == address && written.value == value));
        break;
    }
    }
    FUZZ_CHECK(result == reader.m_result);
    if (judged) {
        FUZZ_CHECK(console.failures == failuresBefore + (result != 0 ? 1 : 0));
    }
    FUZZ_CHECK(reader.IsConnected() && !console.LineOpen());
}

// A run: a scan step by the first answer byte, then operations picked from `operations` while answers last,
// then the disconnect, which must give back everything the scan opened.
template <typename Scan> void RunReader(int backend, std::span<const Operation> operations, Scan scan) {
    static CheckingConsole console(true);
    CReader& reader = VendorReader(console, backend);
    const uint8_t how = vendor::Byte();
    const CReader::Attempts inventoryAttempts = how & 0x80 ? CReader::Attempts::Few : CReader::Attempts::Full;
    const bool connected = scan(reader, how);
    CheckScan(reader, connected, backend);
    constexpr int kOperationsMost = 16;
    for (int i = 0; connected && i < kOperationsMost && !vendor::Exhausted(); ++i) {
        RunOperation(reader, console, operations[vendor::Byte() % operations.size()], inventoryAttempts);
    }
    reader.Disconnect();
    FUZZ_CHECK(!reader.IsConnected() && vendor::OpenHandles() == 0);
}

} // namespace fuzz
