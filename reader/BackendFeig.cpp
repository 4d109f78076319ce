// FEIG readers through the FEIG libraries (CFeigLibrary, the backend's own state). Without them the backend
// finds no reader.
#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>

#include "CReader.h"
#include "FeigLibrary.h"
#include "ReaderText.h"

extern const ReaderBackend kFeigBackend;

namespace {

constexpr int kTriggerWaitMs = 3000;
constexpr unsigned char kAnticollisionBlock = 5;
constexpr unsigned char kResetAllConfigBlocks = 0xC0;
constexpr uint8_t kIsoInventory = 0x01;
constexpr uint8_t kIsoReadBlocks = 0x23;
constexpr uint8_t kIsoWriteBlocks = 0x24;
constexpr uint8_t kIsoBankMode = 0x20;
constexpr uint8_t kTidBank = 2;
// Reply bytes before the identifier of an inventory and before the blocks of a read.
constexpr int32_t kInventoryHeader = 4;
constexpr int32_t kBlocksHeader = 2;
constexpr int32_t kBlockBytes = 3; // security status, then the word high byte first

struct FeigState : BackendState {
    CFeigLibrary library; // loaded with the reader object
    FeigHandles handles;
    int32_t replyLength = 0; // bytes of the last ISO command's reply in the reader's buffer
};

CFeigLibrary& Library(CReader& reader) {
    return reader.StateOf<FeigState>(kFeigBackend).library;
}

FeigHandles& Handles(CReader& reader) {
    return reader.StateOf<FeigState>(kFeigBackend).handles;
}

const FeigHandles& Handles(const CReader& reader) {
    return reader.StateOf<FeigState>(kFeigBackend).handles;
}

int32_t& IsoReplyLength(CReader& reader) {
    return reader.StateOf<FeigState>(kFeigBackend).replyLength;
}

// A scan step that found no reader: the connection cleared, the handles with it.
void ClearConnection(CReader& reader) {
    FeigHandles& handles = Handles(reader);
    handles.comPort = 0;
    handles.reader = 0;
    handles.onCom = false;
    reader.ClearConnection();
}

void LogProtocol(CReader& reader);

bool Identify(CReader& reader) {
    reader.m_result = Library(reader).ReaderInfo(Handles(reader).reader, reader.m_buffer);
    // Only a FEIG model counts: a type code of another maker's row is no FEIG reader we know.
    if (reader.m_result != 0 || reader.SelectProfile(reader.m_buffer[4]) == 0 ||
        reader.Profile().vendor != CReader::BackendFeig) {
        reader.SelectProfile(0);
        return false;
    }
    LogProtocol(reader);
    reader.Log("Connected Reader: %s\n", reader.Profile().name);
    reader.Log("  Rx-Buffer: %d\n", reader.m_buffer[7] * 256 + reader.m_buffer[8]);
    reader.Log("  Tx-Buffer: %d\n", reader.m_buffer[9] * 256 + reader.m_buffer[10]);
    reader.MarkConnected(CReader::BackendFeig, reader.Profile().typeCode);
    return true;
}

bool ScanCom(CReader& reader, int port) {
    char portText[16];
    std::snprintf(portText, sizeof(portText), "%02d", port);
    Handles(reader).comPort = Library(reader).OpenPort(portText);
    if (Handles(reader).comPort < 1) {
        ClearConnection(reader);
        return false;
    }
    Library(reader).SetPortPara(Handles(reader).comPort, "Baud", "38400");
    Library(reader).SetPortPara(Handles(reader).comPort, "Frame", "8E1");
    Library(reader).SetPortPara(Handles(reader).comPort, "Timeout", "1000");
    Handles(reader).reader = Library(reader).NewReader(Handles(reader).comPort);
    reader.m_backend = CReader::BackendFeig;
    if (Handles(reader).reader < 1) {
        Library(reader).ClosePort(Handles(reader).comPort);
        ClearConnection(reader);
        return false;
    }
    if (Identify(reader)) {
        Handles(reader).onCom = true;
        return true;
    }
    Library(reader).DeleteReader(Handles(reader).reader);
    Library(reader).ClosePort(Handles(reader).comPort);
    ClearConnection(reader);
    return false;
}

bool ScanUsb(CReader& reader, int index) {
    Handles(reader).usbDevice = Library(reader).ScanAndOpen(index == 1 ? 1 : 2, 0);
    if (Handles(reader).usbDevice < 1) {
        Handles(reader).usbDevice = 0;
        ClearConnection(reader);
        return false;
    }
    Handles(reader).reader = Library(reader).NewReader(Handles(reader).usbDevice);
    reader.m_backend = CReader::BackendFeig;
    if (Handles(reader).reader < 1) {
        Library(reader).CloseDevice(Handles(reader).usbDevice);
        Handles(reader).usbDevice = 0;
        ClearConnection(reader);
        return false;
    }
    if (Identify(reader)) {
        return true;
    }
    Library(reader).DeleteReader(Handles(reader).reader);
    Library(reader).CloseDevice(Handles(reader).usbDevice);
    Handles(reader).usbDevice = 0;
    ClearConnection(reader);
    return false;
}

void Disconnect(CReader& reader) {
    if (Handles(reader).reader > 0) {
        Library(reader).DeleteReader(Handles(reader).reader);
    }
    if (Handles(reader).comPort > 0) {
        Library(reader).ClosePort(Handles(reader).comPort);
    }
    if (Handles(reader).usbDevice > 0) {
        Library(reader).CloseDevice(Handles(reader).usbDevice);
    }
    Handles(reader) = FeigHandles{};
}

int32_t ResetReader(CReader& reader) {
    reader.m_result = Library(reader).CpuReset(Handles(reader).reader);
    LogProtocol(reader);
    return reader.m_result;
}

int32_t SetAnticollision(CReader& reader, bool on) {
    static constexpr std::array<uint8_t, CFeigLibrary::kConfBlockSize> kEnable = {
        0x00, 0x04, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02, 0x04, 0x00, 0x00};
    static constexpr std::array<uint8_t, CFeigLibrary::kConfBlockSize> kDisable = {};
    reader.m_result =
        Library(reader).WriteConfBlock(Handles(reader).reader, kAnticollisionBlock, on ? kEnable : kDisable);
    LogProtocol(reader);
    return reader.m_result;
}

int32_t ResetConfiguration(CReader& reader) {
    reader.m_result = Library(reader).ResetConfBlock(Handles(reader).reader, kResetAllConfigBlocks);
    LogProtocol(reader);
    return reader.m_result;
}

bool TriggerOn(CReader& reader, bool wait) {
    reader.m_result = Library(reader).RfOnOff(Handles(reader).reader, true);
    if (reader.m_result == 0 && wait) {
        // A stop cuts the pause short; the run ends at its next step.
        reader.PauseFor(std::chrono::milliseconds(kTriggerWaitMs));
    }
    LogProtocol(reader);
    return reader.m_result == 0;
}

bool TriggerOff(CReader& reader) {
    reader.m_result = Library(reader).RfOnOff(Handles(reader).reader, false);
    LogProtocol(reader);
    return reader.m_result == 0;
}

bool IsoCommand(CReader& reader, std::span<const uint8_t> request, int32_t minimumReply) {
    reader.m_result =
        Library(reader).IsoCommand(Handles(reader).reader, request, reader.m_buffer, IsoReplyLength(reader));
    LogProtocol(reader);
    if (reader.m_result == 0 && IsoReplyLength(reader) < minimumReply) {
        reader.m_result = reader::kResultShortReply; // success without the data asked for is no success
    }
    return reader.m_result == 0;
}

int PieceWords(const CReader& reader) {
    return Handles(reader).onCom ? 7 : 64;
}

bool Inventory(CReader& reader, char* text) {
    static constexpr uint8_t kRequest[] = {kIsoInventory, 0x00};
    if (!IsoCommand(reader, kRequest, kInventoryHeader + 2)) {
        return false;
    }
    reader::TextWriter out(text, CReader::kTextSize);
    reader::AppendHexWords(out, reader.m_buffer + kInventoryHeader,
                           static_cast<size_t>(IsoReplyLength(reader) - kInventoryHeader));
    return true;
}

bool ReadTid(CReader& reader, char* text) {
    static constexpr uint8_t kRequest[] = {kIsoReadBlocks, kIsoBankMode, kTidBank, 0x00, 0x00, 0x02};
    if (!IsoCommand(reader, kRequest, kBlocksHeader + 2 * kBlockBytes)) {
        return false;
    }
    reader::TextWriter out(text, CReader::kTextSize);
    reader::AppendFeigBlocks(out, reader.m_buffer + kBlocksHeader,
                             static_cast<size_t>(IsoReplyLength(reader) - kBlocksHeader));
    return true;
}

bool ReadBankPiece(CReader& reader, int32_t* words, int bank, int address, int count) {
    const uint8_t request[] = {kIsoReadBlocks,
                               kIsoBankMode,
                               static_cast<uint8_t>(bank),
                               static_cast<uint8_t>(address >> 8),
                               static_cast<uint8_t>(address),
                               static_cast<uint8_t>(count)};
    if (!IsoCommand(reader, request, kBlocksHeader + count * kBlockBytes)) {
        return false;
    }
    // Only the words asked for are stored: the caller's array ends with the piece.
    for (int i = 0; i < count; ++i) {
        const uint8_t* block = reader.m_buffer + kBlocksHeader + i * kBlockBytes;
        words[i] = block[1] << 8 | block[2];
    }
    return true;
}

bool WriteBank(CReader& reader, int bank, int address, int value) {
    const uint8_t request[] = {kIsoWriteBlocks,
                               kIsoBankMode,
                               static_cast<uint8_t>(bank),
                               static_cast<uint8_t>(address >> 8),
                               static_cast<uint8_t>(address),
                               0x01,
                               0x02,
                               static_cast<uint8_t>(value >> 8),
                               static_cast<uint8_t>(value)};
    return IsoCommand(reader, request, 0);
}

// The last request and reply frames as the FEIG library reports them.
void LogProtocol(CReader& reader) {
    reader::TextWriter out(reader.m_text, sizeof(reader.m_text));
    // Both frames come through one buffer of the call layer: the request is written out before the reply is
    // fetched.
    const std::span<const uint8_t> sent = Library(reader).LastSentFrame(Handles(reader).reader);
    if (!sent.empty()) {
        out.Add(" >>");
        for (uint8_t b : sent) {
            out.Add(" %02X", b);
        }
        out.Add("\n");
    }
    const std::span<const uint8_t> received = Library(reader).LastReceivedFrame(Handles(reader).reader);
    if (!received.empty()) {
        out.Add(" <<");
        for (uint8_t b : received) {
            out.Add(" %02X", b);
        }
        out.Add("\n");
    }
    if (out.Length() > 0) {
        reader.EmitText();
    }
}

std::unique_ptr<BackendState> MakeState() {
    return std::make_unique<FeigState>();
}

} // namespace

bool CReader::CheckLibraryVersions(char* report) {
    struct Required {
        CFeigLibrary::Library library;
        const char* name;
        const char* minimum;
    };
    static constexpr Required kRequired[] = {{CFeigLibrary::Feisc, "FEISC.DLL", "05.07.07"},
                                             {CFeigLibrary::Fecom, "FECOM.DLL", "02.08.04"},
                                             {CFeigLibrary::Feusb, "FEUSB.DLL", "03.03.05"}};

    reader::TextWriter out(report, kTextSize);
    out.Add("Required Library Versions\n");
    Log("Check Library Versions\n");
    bool allSufficient = true;
    for (const Required& required : kRequired) {
        char version[256] = {};
        if (!Library(*this).DllVersion(required.library, version, sizeof(version))) {
            // Without the FEIG libraries only the FEIG backend is unusable; the other makers stay available.
            Log("  %s not installed\n", required.name);
            continue;
        }
        char prefix[32];
        std::snprintf(prefix, sizeof prefix, "  %s ", required.name);
        LogLibraryText(prefix, version, sizeof version, "");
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

const FeigHandles& FeigHandlesOf(const CReader& reader) {
    return Handles(reader);
}

constexpr ReaderProfile kFeigProfiles[] = {{1, 0x37, "FEIG MRU200"},
                                           {1, 0x5C, "FEIG LRU1000"},
                                           {1, 0x5D, "FEIG LRU2000"},
                                           {1, 0x5E, "FEIG LRU3000"}};

const ReaderBackend kFeigBackend = {
    .number = CReader::BackendFeig,
    .name = "feig",
    .profiles = kFeigProfiles,
    .makerBox = {.label = "Feig", .cell = 0, .offered = true},
    .comScanSteps = 9,
    .takesBusAddresses = false,
    .makeState = MakeState,
    .scanCom = ScanCom,
    .scanUsb = ScanUsb,
    .disconnect = Disconnect,
    .resetReader = ResetReader,
    .setAnticollision = SetAnticollision,
    .resetConfiguration = ResetConfiguration,
    .rfOn = nullptr,
    .rfOff = nullptr,
    .triggerOn = TriggerOn,
    .triggerOff = TriggerOff,
    .inventory = Inventory,
    .readTid = ReadTid,
    .readEpc = nullptr,
    .pieceWords = PieceWords,
    .beginBankAccess = nullptr,
    .endBankAccess = nullptr,
    .readBankPiece = ReadBankPiece,
    .writeBank = WriteBank,
    // The EPC alone
    .epcText = {.groups = reader::EpcTextForm::Groups::Words, .lengthByteFirst = false, .pcWordFirst = false},
};
