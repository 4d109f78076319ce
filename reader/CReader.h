// The one object through which the application talks to a UHF RFID reader: the reader profile table, six
// backends (FEIG, SCEMTEC, HARTING, CAEN, METRATEC, Tervik), discovery, RF field, inventory, identity reads
// and tag memory access, with every exchange written to the console.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>

#include "ConsoleSink.h"
#include "QuietLine.h"
#include "ReaderResults.h"
#include "SerialLinks.h"
#include "Tarnet.h"
// FEIG and CAEN call layers.
#include <memory>
#include <span>

#include "CaenLibrary.h"
#include "FeigLibrary.h"

class wxSerialPort;

// One row of the reader profile table.
struct ReaderProfile {
    int32_t vendor;
    uint8_t typeCode;
    char name[2051];
};

class CReader {
public:
    // Backend numbers, the vendor column of the profile table.
    enum Backend {
        BackendNone = 0,
        BackendFeig = 1,
        BackendScemtec = 2,
        BackendHarting = 3,
        BackendCaen = 4,
        BackendMetratec = 5,
        BackendTervik = 6
    };

    static constexpr int kProfileRows = 17;
    static constexpr ReaderProfile kProfiles[kProfileRows] = {
        {0, 0x00, "No Reader Connected"}, {1, 0x00, "No Reader Connected"}, {1, 0x37, "FEIG MRU200"},
        {1, 0x5C, "FEIG LRU1000"},        {1, 0x5D, "FEIG LRU2000"},        {1, 0x5E, "FEIG LRU3000"},
        {2, 0x00, "No Reader Connected"}, {2, 0x67, "SCEMTEC SIH900"},      {3, 0x88, "HARTING QRD500"},
        {3, 0x00, "No Reader Connected"}, {4, 0x00, "No Reader Connected"}, {4, 0x99, "CAEN A828EU"},
        {4, 0x9A, "CAEN A829EU"},         {5, 0x00, "No Reader Connected"}, {5, 0xA1, "METRATEC DESKID UHF"},
        {6, 0x00, "No Reader Connected"}, {6, 0xB1, "TERVIK QRD500"}};

    static constexpr int kAttempts = 10;
    static constexpr int kFewAttempts = 2;
    static constexpr size_t kTextSize = 2048;   // m_text, and the caller's text buffers
    static constexpr size_t kBufferSize = 4096; // m_buffer
    static constexpr size_t kScemtecReplyMax = 2048;
    static constexpr size_t kHartingReplyMax = 512;
    static constexpr size_t kMetratecReplyMax = 512;
    static constexpr int kReadTimeoutMs = 1000;
    static constexpr int kWriteTimeoutMs = 1000;
    // m_result of a serial exchange that received nothing in time (the exchange itself returns 0 bytes), so
    // that a reader that went away never passes as success with old buffer contents.
    static constexpr int32_t kResultNoReply = reader::kResultNoReply;
    // The result of a METRATEC error reply.
    static constexpr int32_t kResultErrorReply = reader::kResultErrorReply;

    explicit CReader(CConsoleSink* console);
    ~CReader();
    CReader(const CReader&) = delete;
    CReader& operator=(const CReader&) = delete;

    // Profile and state.
    uint8_t SelectProfile(int typeCode);
    bool IsConnected() const { return m_isConnected; }
    int32_t GetBackend() const { return m_backend; }
    int32_t GetReaderName(char* name) const; // name holds at least kTextSize bytes

    // Discovery, connection and reader management.
    bool ScanCom(int port);
    bool ScanUsb(int index);
    void Disconnect();
    void ResetReader();
    void SetAnticollision(bool on);
    void ResetConfigEeprom();
    bool CheckLibraryVersions(char* report); // report holds at least kTextSize bytes

    // RF field, trigger, inventory and identity reads. Results: 0 success.
    int32_t RfOn();
    int32_t TriggerOn();
    int32_t TriggerOnWait();
    int32_t TriggerOff();
    int32_t Inventory(char* text); // text holds at least kTextSize bytes
    int32_t ReadTid(char* text);   // text holds at least kTextSize bytes
    int32_t ReadEpc(int32_t* words);

    // Tag memory; words[k] receives word k of the bank, so the array must reach past address + count - 1.
    int32_t ReadBank(int32_t* words, int bank, int address, int count);
    int32_t WriteBank(int bank, int address, int value);

    // Serial links of the SCEMTEC, HARTING and METRATEC backends.
    int32_t OpenScemtec(int port);
    int32_t OpenHarting(int port);
    int32_t OpenMetratec(int port);
    void CloseScemtec();
    void CloseHarting();
    void CloseMetratec();
    // Each clears the line of stale input, sends the request and takes the reply into m_buffer only once it
    // is whole and checked (HARTING: its checksum holds and it answers this request, brought to the form with
    // two preamble bytes and no stuffing; SCEMTEC: its block check byte holds, moved to the buffer's start;
    // METRATEC: one line ended by CR). Each returns the count of reply bytes in m_buffer (METRATEC: -1 for an
    // error reply) and stores it in m_result; without a usable reply it returns 0 and m_result is
    // kResultNoReply (nothing came), reader::kResultBadReply (what came failed its check) or
    // reader::kResultLineBusy (input never stopped, nothing was sent).
    int32_t ScemtecExchange(const char* command, int length);
    int32_t HartingExchange(const uint8_t* body, int length);
    int32_t MetratecExchange(const char* command, int length);

    // The Tervik reader's link through the bus library: 0 when open, otherwise -2.
    int32_t OpenBusLink(int port);
    void CloseBusLink();

    // The CAEN library's connection.
    int32_t OpenCaen(int port);
    void CloseCaen();

    bool BusLibraryLoaded() const { return m_busLibrary != nullptr; }

    // Fields, in the order the reader object has always kept them.
    int32_t m_deviceAddress = 0;
    int32_t m_pcAddress = 0;
    int32_t m_caenHandle = 0;
    uint8_t* m_caenTag = nullptr;
    bool m_scanFeig = false;
    bool m_scanScemtec = false;
    bool m_scanHarting = false;
    bool m_scanCaen = false;
    bool m_scanMetratec = false;
    bool m_scanTervik = false;
    bool m_fewAttempts = false;
    bool m_metratecRfOn = false;
    void* m_busLibrary = nullptr;
    VersionRecord m_busVersion{};
    CountedBytes m_busTrigger{};
    TransponderRecord m_busTransponder{};
    CountedBytes m_busTagFunction{};
    decltype(&QRD_Open) m_qrdOpen = nullptr;
    decltype(&QRD_Close) m_qrdClose = nullptr;
    decltype(&QRD_getVersion) m_qrdGetVersion = nullptr;
    decltype(&QRD_Reset) m_qrdReset = nullptr;
    decltype(&QRD_Inventar) m_qrdInventar = nullptr;
    decltype(&QRD_OnOff_UHF_carrier) m_qrdOnOffUhfCarrier = nullptr;
    decltype(&QRD_Trigger) m_qrdTrigger = nullptr;
    decltype(&QRD_readBlock) m_qrdReadBlock = nullptr;
    decltype(&QRD_writeBlock) m_qrdWriteBlock = nullptr;
    decltype(&QRD_TagFunction) m_qrdTagFunction = nullptr;
    ReaderProfile m_profile{};
    CConsoleSink* m_console = nullptr;
    char m_text[kTextSize]{};
    int32_t m_fecomPort = 0;
    int32_t m_feusbDevice = 0;
    int32_t m_feiscReader = 0;
    int32_t m_backend = 0;
    int32_t m_feigOnCom = 0;
    bool m_isConnected = false;
    int32_t m_result = 0;
    int32_t m_length = 0;
    int32_t m_tagIdByte = 0x35;
    uint8_t m_buffer[kBufferSize]{};
    wxSerialPort* m_scemtecPort = nullptr;
    wxSerialPort* m_hartingPort = nullptr;
    wxSerialPort* m_metratecPort = nullptr;
    uint8_t m_crcLow = 0;
    uint8_t m_crcHigh = 0;
    char m_caenPortText[25]{};
    char m_metratecBank[4]{};
    uint8_t m_tagId[12]{};

private:
    // Tag operations whose command some backends lack.
    enum class TagOperation { RfOn, TriggerOn, TriggerOff, ReadEpc, Other };

    // Console: one text built in m_text (cut to its size) and handed to the console.
    void Log(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void EmitText(); // hands m_text to the console
    void LogBytes(const char* prefix, const uint8_t* bytes, size_t count, const char* byteFormat,
                  const char* suffix);
    void LogDevicePath(int port);
    void ClearConnection();
    void MarkConnected(int backend, uint8_t typeCode);
    void LoadBusLibrary();

    // The attempt rule: up to `attempts` tries of `attempt`, stopping at the first that passes (m_result 0).
    template <typename Attempt> int32_t RunAttempts(int attempts, Attempt attempt);
    // Whether a tag operation can run: false, with m_result set, when no reader is connected or the reader
    // has no command for it.
    bool StartOperation(TagOperation operation);
    // Ends a tag operation: a failure gets one console line that names it. Returns m_result.
    int32_t FinishOperation();
    void LogError(int32_t result); // a failed exchange, as it happens
    // False, with kResultMissingFunction in m_result, when the library lacks the entry point.
    bool HasEntry(bool present);
    int32_t TriggerOnOperation(bool wait);
    int PieceWords() const;

    // Serial link helpers.
    int32_t OpenSerialLink(wxSerialPort*& port, int number, int baud, const char* powerOffText);
    void CloseSerialLink(wxSerialPort*& port);
    // Clears the link before a request and writes it; false, with m_result set, when nothing was sent.
    bool SendRequest(wxSerialPort* port, const SerialLinkRow& link, const uint8_t* request, size_t length);
    // Records the outcome of reading a reply: `replyLength` checked bytes in m_buffer out of `received`.
    void SettleReply(size_t replyLength, size_t received);
    // A reply that passed the link's check but not the operation's (fewer data than asked, not the data a
    // read asks for): the attempt fails with kResultBadReply and the right reply may still come.
    void RejectReply();
    // Whether reply byte `position` of the last serial exchange was received and equals `value`.
    bool ReplyByteIs(size_t position, uint8_t value) const;
    bool ReplyStartsWith(const char* text) const;
    size_t m_replyLength = 0; // bytes of the last serial reply in m_buffer
    // What may still arrive on the reader's open serial link (one of the three is open at a time).
    platform::LineBacklog m_lineBacklog = platform::LineBacklog::Unknown;
    bool m_permissionNoted = false; // the missing-permission hint is written once

    // SCEMTEC (BackendScemtec.cpp).
    bool ScanComScemtec(int port);
    void DisconnectScemtec();
    void ResetReaderScemtec();
    bool RfOnScemtec();
    bool InventoryScemtec(char* text);
    bool ReadTidScemtec(char* text);
    bool ReadBankPieceScemtec(int32_t* words, int bank, int address, int count);
    bool WriteBankScemtec(int bank, int address, int value);
    bool ScemtecAckY() const;
    bool ScemtecDataIs(size_t words); // the data are the hex digits of `words` words; else rejected
    void ScemtecDataText(char* text) const;

    // HARTING (BackendHarting.cpp).
    bool ScanComHarting(int port);
    void DisconnectHarting();
    void ResetReaderHarting();
    bool RfOnHarting();
    bool TriggerOnHarting(bool wait);
    bool TriggerOffHarting();
    bool InventoryHarting(char* text);
    bool ReadTidHarting(char* text);
    bool ReadEpcHarting(int32_t* words);
    bool ReadBankPieceHarting(int32_t* words, int bank, int address, int count);
    bool WriteBankHarting(int bank, int address, int value);
    bool HartingStatusOk() const;
    size_t HartingDataEnd() const;       // end of the last HARTING reply's data, before checksum and end byte
    bool HartingTagDataIs(size_t bytes); // the tag function reply carries `bytes` bytes; else rejected
    int32_t HartingExchangeBytes(std::initializer_list<uint8_t> body);

    // METRATEC (BackendMetratec.cpp).
    bool ScanComMetratec(int port);
    void DisconnectMetratec();
    void ResetReaderMetratec();
    bool RfOnMetratec();
    bool InventoryMetratec(char* text);
    bool ReadTidMetratec(char* text);
    bool ReadBankPieceMetratec(int32_t* words, int bank, int address, int count);
    bool WriteBankMetratec(int bank, int address, int value);
    // The reply line is the hex digits of `words` words (0: of any whole number of words); else rejected.
    bool MetratecLineIsHexWords(size_t words);
    void MetratecCarrierOn(int bank);
    void MetratecCarrierOff();
    int32_t MetratecCommand(const char* format, ...) __attribute__((format(printf, 2, 3)));

    // Tervik through the bus library (BackendTervik.cpp).
    bool ScanComTervik(int port);
    void DisconnectTervik();
    void ResetReaderTervik();
    bool RfOnTervik();
    bool TriggerOnTervik(bool wait);
    bool TriggerOffTervik();
    bool InventoryTervik(char* text);
    bool ReadTidTervik(char* text);
    bool ReadEpcTervik(int32_t* words);
    bool ReadBankPieceTervik(int32_t* words, int bank, int address, int count);
    bool WriteBankTervik(int bank, int address, int value);
    size_t CopyTransponderBlocks();

    // FEIG (BackendFeig.cpp). Each attempt hook makes one attempt, sets m_result and returns true when it
    // passes.
    bool ScanComFeig(int port);         // identification step on a COM port; true when connected
    bool ScanUsbFeig(int index);        // identification step on USB scan index `index`; true when connected
    void DisconnectFeig();              // deletes the reader, closes the port and the USB device
    void ResetReaderFeig();             // CPU reset and protocol lines
    void SetAnticollisionFeig(bool on); // configuration block 5
    void ResetConfigEepromFeig();       // configuration reset 0xC0
    // Version text of FEIG library 0 FEISC, 1 FECOM, 2 FEUSB into `version`; false when the library is
    // missing.
    bool FeigLibraryVersion(int library, char* version, size_t size);
    bool TriggerOnFeig(bool wait);  // RF output on; waits 3000 ms before the protocol lines when `wait`
    bool TriggerOffFeig();          // RF output off
    bool InventoryFeig(char* text); // ISO inventory, the tag's identity as text
    bool ReadTidFeig(char* text);   // ISO read of TID words 0 and 1 as text
    bool ReadBankPieceFeig(int32_t* words, int bank, int address, int count); // one piece of `count` words
    bool WriteBankFeig(int bank, int address, int value);                     // ISO write of one word
    void LogFeigProtocol(); // the last request and reply frames as the FEIG library reports them

    // CAEN (BackendCaen.cpp).
    bool ScanComCaen(int port);     // identification step; true when connected
    void DisconnectCaen();          // closes the connection
    void ResetReaderCaen();         // set-up call with 3
    bool RfOnCaen();                // power on
    bool InventoryCaen(char* text); // inventory, the first tag's ID as text
    bool ReadTidCaen(char* text);   // read of 4 TID bytes as text
    bool ReadBankPieceCaen(int32_t* words, int bank, int address, int count); // one piece of `count` words
    bool WriteBankCaen(int bank, int address, int value);                     // write of one word

    // FEIG and CAEN library call layers and their helpers (BackendFeig.cpp, BackendCaen.cpp).
    bool IdentifyFeig(); // reader information of the opened reader; true when it names a FEIG profile
    // One ISO command with the reply in m_buffer; passes on result 0 with at least `minimumReply` bytes.
    bool FeigIsoCommand(std::span<const uint8_t> request, int32_t minimumReply);
    bool CaenFailed(); // m_result of the last CAEN call is a failure; logs it
    CFeigLibrary m_feigLibrary;
    CCaenLibrary m_caenLibrary;
    std::unique_ptr<uint8_t[]> m_caenRecord; // the tag record OpenCaen created; m_caenTag points here or into
                                             // the library's inventory list
};
