#include "CReader.h"

#include <dlfcn.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "ComPorts.h"
#include "LibraryLoader.h"
#include "ReaderText.h"

namespace {

constexpr int kNoTriggerSleepMs = 2000;

} // namespace

CReader::CReader(CConsoleSink* console) : m_console(console) {
    m_fecomPort = 0;
    m_feusbDevice = 0;
    m_feiscReader = 0;
    m_feigOnCom = 0;
    m_isConnected = false;
    SelectProfile(0);
    m_backend = BackendNone;
    m_tagIdByte = 0x35;
    m_metratecRfOn = false;
    std::memset(m_tagId, 0, sizeof(m_tagId));
    LoadBusLibrary();
}

CReader::~CReader() {
    Disconnect();
    // Links that a failed operation left open are closed too.
    CloseSerialLink(m_scemtecPort);
    CloseSerialLink(m_hartingPort);
    CloseSerialLink(m_metratecPort);
    if (m_busLibrary != nullptr) {
        dlclose(m_busLibrary);
        m_busLibrary = nullptr;
    }
}

void CReader::LoadBusLibrary() {
    m_busLibrary = LoadLibraryBesideProgram("libTarnet.so");
    if (m_busLibrary == nullptr) {
        return;
    }
    BindEntry(m_busLibrary, "QRD_Open", m_qrdOpen);
    BindEntry(m_busLibrary, "QRD_Close", m_qrdClose);
    BindEntry(m_busLibrary, "QRD_getVersion", m_qrdGetVersion);
    BindEntry(m_busLibrary, "QRD_Reset", m_qrdReset);
    BindEntry(m_busLibrary, "QRD_Inventar", m_qrdInventar);
    BindEntry(m_busLibrary, "QRD_OnOff_UHF_carrier", m_qrdOnOffUhfCarrier);
    BindEntry(m_busLibrary, "QRD_Trigger", m_qrdTrigger);
    BindEntry(m_busLibrary, "QRD_readBlock", m_qrdReadBlock);
    BindEntry(m_busLibrary, "QRD_writeBlock", m_qrdWriteBlock);
    BindEntry(m_busLibrary, "QRD_TagFunction", m_qrdTagFunction);
}

uint8_t CReader::SelectProfile(int typeCode) {
    m_profile = kProfiles[0];
    const uint8_t code = static_cast<uint8_t>(typeCode & 0xFF);
    for (const ReaderProfile& row : kProfiles) {
        if (row.typeCode == code) {
            m_profile = row;
            break;
        }
    }
    return m_profile.typeCode;
}

int32_t CReader::GetReaderName(char* name) const {
    reader::TextWriter out(name, kTextSize);
    out.Add("%s", m_profile.name);
    return static_cast<int32_t>(out.Length());
}

void CReader::Log(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::vsnprintf(m_text, sizeof(m_text), format, args);
    va_end(args);
    EmitText();
}

void CReader::EmitText() {
    if (m_console != nullptr) {
        m_console->AddText(m_text);
    }
}

void CReader::LogBytes(const char* prefix, const uint8_t* bytes, size_t count, const char* byteFormat,
                       const char* suffix) {
    reader::TextWriter out(m_text, sizeof(m_text));
    out.Add("%s", prefix);
    for (size_t i = 0; i < count; ++i) {
        out.Add(byteFormat, bytes[i]);
    }
    out.Add("%s", suffix);
    EmitText();
}

void CReader::LogDevicePath(int port) {
    const std::string path = platform::ComPortDevice(port);
    if (path.empty()) {
        Log("  COM%02d has no device\n", port);
        return;
    }
    Log("  COM%02d is %s\n", port, path.c_str());
    if (!m_permissionNoted && access(path.c_str(), F_OK) == 0 && access(path.c_str(), R_OK | W_OK) != 0) {
        m_permissionNoted = true;
        Log("  No permission to open %s: the user must be in the dialout group\n", path.c_str());
    }
}

void CReader::ClearConnection() {
    m_fecomPort = 0;
    m_feiscReader = 0;
    m_backend = BackendNone;
    m_feigOnCom = 0;
    m_isConnected = false;
}

void CReader::MarkConnected(int backend, uint8_t typeCode) {
    m_backend = backend;
    m_isConnected = true;
    SelectProfile(typeCode);
}

// ---- Discovery, connection and reader management ----

bool CReader::ScanCom(int port) {
    Log("Scan COM Port %02d\n", port);
    const bool anySelection =
        m_scanFeig || m_scanScemtec || m_scanHarting || m_scanCaen || m_scanMetratec || m_scanTervik;
    if (anySelection && m_backend == BackendNone) {
        LogDevicePath(port);
    }
    if (m_scanFeig && m_backend == BackendNone) {
        ScanComFeig(port);
    }
    if (m_scanScemtec && m_backend == BackendNone) {
        ScanComScemtec(port);
    }
    if (m_scanHarting && m_backend == BackendNone) {
        ScanComHarting(port);
    }
    if (m_scanCaen && m_backend == BackendNone) {
        ScanComCaen(port);
    }
    if (m_scanMetratec && m_backend == BackendNone) {
        ScanComMetratec(port);
    }
    if (m_scanTervik && m_backend == BackendNone) {
        ScanComTervik(port);
    }
    return m_isConnected;
}

bool CReader::ScanUsb(int index) {
    Log("Scan USB Port %02d\n", index);
    if (m_scanFeig && m_backend == BackendNone) {
        ScanUsbFeig(index);
    }
    return m_isConnected;
}

void CReader::Disconnect() {
    if (!m_isConnected) {
        return;
    }
    Log("Disconnect Reader\n");
    switch (m_backend) {
    case BackendTervik:
        DisconnectTervik();
        break;
    case BackendMetratec:
        DisconnectMetratec();
        break;
    case BackendCaen:
        DisconnectCaen();
        break;
    case BackendScemtec:
        DisconnectScemtec();
        break;
    case BackendHarting:
        DisconnectHarting();
        break;
    case BackendFeig:
        DisconnectFeig();
        break;
    default:
        break;
    }
    m_fecomPort = 0;
    m_feusbDevice = 0;
    m_feiscReader = 0;
    m_backend = BackendNone;
    m_feigOnCom = 0;
    m_isConnected = false;
    // A carrier switched on for good belongs to the reader that is gone.
    m_metratecRfOn = false;
    SelectProfile(0);
}

void CReader::ResetReader() {
    Log("Reset Reader\n");
    switch (m_backend) {
    case BackendTervik:
        ResetReaderTervik();
        break;
    case BackendMetratec:
        ResetReaderMetratec();
        break;
    case BackendCaen:
        ResetReaderCaen();
        break;
    case BackendScemtec:
        ResetReaderScemtec();
        break;
    case BackendHarting:
        ResetReaderHarting();
        break;
    case BackendFeig:
        ResetReaderFeig();
        break;
    default:
        break;
    }
}

void CReader::SetAnticollision(bool on) {
    Log(on ? "Enable Anticollision\n" : "Disable Anticollision\n");
    if (m_backend == BackendFeig) {
        SetAnticollisionFeig(on);
    }
}

void CReader::ResetConfigEeprom() {
    Log("Reset Config EEROM\n");
    if (m_backend == BackendFeig) {
        ResetConfigEepromFeig();
    }
}

bool CReader::CheckLibraryVersions(char* report) {
    struct Required {
        const char* name;
        const char* minimum;
    };
    static constexpr Required kRequired[3] = {
        {"FEISC.DLL", "05.07.07"}, {"FECOM.DLL", "02.08.04"}, {"FEUSB.DLL", "03.03.05"}};

    reader::TextWriter out(report, kTextSize);
    out.Add("Required Library Versions\n");
    Log("Check Library Versions\n");
    bool allSufficient = true;
    for (int library = 0; library < 3; ++library) {
        const Required& required = kRequired[library];
        char version[256] = {};
        if (!FeigLibraryVersion(library, version, sizeof(version))) {
            // Without the FEIG libraries only the FEIG backend is unusable; the other makers stay available.
            Log("  %s not installed\n", required.name);
            continue;
        }
        Log("  %s %s", required.name, version);
        long installed = 0;
        long minimum = 0;
        reader::VersionWeight(required.minimum, minimum);
        if (!reader::VersionWeight(version, installed) || installed < minimum) {
            out.Add("  %s %s\n", required.name, required.minimum);
            Log(" - Error\n");
            allSufficient = false;
        } else {
            Log(" - Ok\n");
        }
    }
    return allSufficient;
}

// ---- Attempts ----

namespace {

constexpr unsigned BackendBit(int backend) {
    return 1u << backend;
}

} // namespace

template <typename Attempt> int32_t CReader::RunAttempts(int attempts, Attempt attempt) {
    for (int i = 0; i < attempts; ++i) {
        if (attempt()) {
            m_result = 0;
            break;
        }
    }
    return m_result;
}

bool CReader::StartOperation(TagOperation operation) {
    // Backends without a command for an operation; the operation fails there with kResultNotSupported.
    struct MissingCommand {
        TagOperation operation;
        unsigned backends;
    };
    static constexpr unsigned kNoTrigger =
        BackendBit(BackendScemtec) | BackendBit(BackendCaen) | BackendBit(BackendMetratec);
    static constexpr MissingCommand kMissing[] = {
        {TagOperation::RfOn, BackendBit(BackendFeig)},
        {TagOperation::TriggerOn, kNoTrigger},
        {TagOperation::TriggerOff, kNoTrigger},
        {TagOperation::ReadEpc, BackendBit(BackendFeig) | kNoTrigger},
    };
    if (!m_isConnected) {
        m_result = reader::kResultNotConnected;
        return false;
    }
    for (const MissingCommand& row : kMissing) {
        if (row.operation == operation && (row.backends & BackendBit(m_backend)) != 0) {
            if (operation == TagOperation::TriggerOn) {
                // These readers have always taken their ten attempts of 2 s here; workflows time their steps
                // by it.
                std::this_thread::sleep_for(std::chrono::milliseconds(kAttempts * kNoTriggerSleepMs));
            }
            m_result = reader::kResultNotSupported;
            return false;
        }
    }
    return true;
}

int32_t CReader::FinishOperation() {
    if (m_result != 0) {
        reader::TextWriter out(m_text, sizeof(m_text));
        out.Add("  Failed (%d): ", m_result);
        reader::AppendResultText(out, m_result);
        out.Add("\n");
        EmitText();
    }
    return m_result;
}

void CReader::LogError(int32_t result) {
    reader::TextWriter out(m_text, sizeof(m_text));
    out.Add("  Error: ");
    reader::AppendResultText(out, result);
    out.Add("\n");
    EmitText();
}

bool CReader::HasEntry(bool present) {
    if (!present) {
        m_result = reader::kResultMissingFunction;
        return false;
    }
    return true;
}

int32_t CReader::RfOn() {
    Log("Tag RF On\n");
    if (StartOperation(TagOperation::RfOn)) {
        RunAttempts(kAttempts, [this] {
            switch (m_backend) {
            case BackendTervik:
                return RfOnTervik();
            case BackendMetratec:
                return RfOnMetratec();
            case BackendCaen:
                return RfOnCaen();
            case BackendHarting:
                return RfOnHarting();
            case BackendScemtec:
                return RfOnScemtec();
            default:
                return false;
            }
        });
    }
    return FinishOperation();
}

int32_t CReader::TriggerOnOperation(bool wait) {
    Log("Tag Trigger On\n");
    if (StartOperation(TagOperation::TriggerOn)) {
        RunAttempts(kAttempts, [this, wait] {
            switch (m_backend) {
            case BackendTervik:
                return TriggerOnTervik(wait);
            case BackendHarting:
                return TriggerOnHarting(wait);
            case BackendFeig:
                return TriggerOnFeig(wait);
            default:
                return false;
            }
        });
    }
    return FinishOperation();
}

int32_t CReader::TriggerOn() {
    return TriggerOnOperation(false);
}

int32_t CReader::TriggerOnWait() {
    return TriggerOnOperation(true);
}

int32_t CReader::TriggerOff() {
    Log("Tag Trigger Off\n");
    if (StartOperation(TagOperation::TriggerOff)) {
        RunAttempts(kAttempts, [this] {
            switch (m_backend) {
            case BackendTervik:
                return TriggerOffTervik();
            case BackendHarting:
                return TriggerOffHarting();
            case BackendFeig:
                return TriggerOffFeig();
            default:
                return false;
            }
        });
    }
    return FinishOperation();
}

int32_t CReader::Inventory(char* text) {
    Log("Tag Inventory\n");
    if (StartOperation(TagOperation::Other)) {
        RunAttempts(m_fewAttempts ? kFewAttempts : kAttempts, [this, text] {
            switch (m_backend) {
            case BackendTervik:
                return InventoryTervik(text);
            case BackendMetratec:
                return InventoryMetratec(text);
            case BackendCaen:
                return InventoryCaen(text);
            case BackendHarting:
                return InventoryHarting(text);
            case BackendScemtec:
                return InventoryScemtec(text);
            case BackendFeig:
                return InventoryFeig(text);
            default:
                return false;
            }
        });
    }
    return FinishOperation();
}

int32_t CReader::ReadTid(char* text) {
    Log("Tag Read TID\n");
    if (StartOperation(TagOperation::Other)) {
        RunAttempts(kAttempts, [this, text] {
            switch (m_backend) {
            case BackendTervik:
                return ReadTidTervik(text);
            case BackendMetratec:
                return ReadTidMetratec(text);
            case BackendCaen:
                return ReadTidCaen(text);
            case BackendHarting:
                return ReadTidHarting(text);
            case BackendScemtec:
                return ReadTidScemtec(text);
            case BackendFeig:
                return ReadTidFeig(text);
            default:
                return false;
            }
        });
    }
    return FinishOperation();
}

int32_t CReader::ReadEpc(int32_t* words) {
    Log("Tag Read EPC\n");
    if (StartOperation(TagOperation::ReadEpc)) {
        RunAttempts(kAttempts, [this, words] {
            switch (m_backend) {
            case BackendTervik:
                return ReadEpcTervik(words);
            case BackendHarting:
                return ReadEpcHarting(words);
            default:
                return false;
            }
        });
    }
    return FinishOperation();
}

int CReader::PieceWords() const {
    switch (m_backend) {
    case BackendTervik:
    case BackendHarting:
    case BackendScemtec:
        return 8;
    case BackendMetratec:
    case BackendCaen:
        return 32;
    case BackendFeig:
        return m_feigOnCom == 1 ? 7 : 64;
    default:
        return 0;
    }
}

int32_t CReader::ReadBank(int32_t* words, int bank, int address, int count) {
    Log("Tag Read Bank %02X, Adr %03X\n", bank, address);
    if (!StartOperation(TagOperation::Other)) {
        return FinishOperation();
    }
    if (count <= 0) {
        m_result = 0; // nothing to read is read
        return m_result;
    }
    if (m_backend == BackendMetratec) {
        MetratecCarrierOn(bank);
    }
    while (count > 0) {
        const int most = PieceWords();
        const int piece = most > 0 && most < count ? most : count;
        RunAttempts(kAttempts, [&] {
            switch (m_backend) {
            case BackendTervik:
                return ReadBankPieceTervik(words, bank, address, piece);
            case BackendMetratec:
                return ReadBankPieceMetratec(words, bank, address, piece);
            case BackendCaen:
                return ReadBankPieceCaen(words, bank, address, piece);
            case BackendHarting:
                return ReadBankPieceHarting(words, bank, address, piece);
            case BackendScemtec:
                return ReadBankPieceScemtec(words, bank, address, piece);
            case BackendFeig:
                return ReadBankPieceFeig(words, bank, address, piece);
            default:
                return false;
            }
        });
        if (m_result != 0) {
            break;
        }
        address += piece;
        count -= piece;
    }
    if (m_backend == BackendMetratec) {
        MetratecCarrierOff();
    }
    return FinishOperation();
}

int32_t CReader::WriteBank(int bank, int address, int value) {
    Log("Tag Write Bank %02X, Adr %03X\n", bank, address);
    if (!StartOperation(TagOperation::Other)) {
        return FinishOperation();
    }
    if (m_backend == BackendMetratec) {
        MetratecCarrierOn(bank);
    }
    RunAttempts(kAttempts, [&] {
        switch (m_backend) {
        case BackendTervik:
            return WriteBankTervik(bank, address, value);
        case BackendMetratec:
            return WriteBankMetratec(bank, address, value);
        case BackendCaen:
            return WriteBankCaen(bank, address, value);
        case BackendHarting:
            return WriteBankHarting(bank, address, value);
        case BackendScemtec:
            return WriteBankScemtec(bank, address, value);
        case BackendFeig:
            return WriteBankFeig(bank, address, value);
        default:
            return false;
        }
    });
    if (m_backend == BackendMetratec) {
        MetratecCarrierOff();
    }
    return FinishOperation();
}
