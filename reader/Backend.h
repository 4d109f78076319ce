// A reader family as one row of entry points and traits. Each backend file (Backend*.cpp) fills one row with
// the wire logic of its readers; Backends.cpp lists the rows. CReader runs the attempt rule and writes the
// title and failure lines once, then calls the row of the connected backend.
//
// Every tag-operation hook makes one attempt: it sets CReader::m_result and returns true when the attempt
// passes. A hook left null means the reader has no command for the operation: the operation sends nothing
// and fails with reader::kResultNotSupported (readers without a trigger sleep through their attempts first).
#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "ReaderText.h"

class CReader;

// One row of the reader profile table: the name the window shows for a reader whose scan step identified it
// by `typeCode`.
struct ReaderProfile {
    int32_t vendor;
    uint8_t typeCode;
    char name[2051];
};

// A family's tick box in the connect dialog.
struct MakerBox {
    const char* label; // the box's text; the settings file remembers a ticked box by it
    int cell;          // the boxes fill the dialog's grid of three columns in the order of their cells
    bool offered;      // false: the box shows, but the user cannot tick it
};

// What one backend keeps for itself beyond the fields of CReader (a library's call layer, say). Made once
// with the reader object.
struct BackendState {
    virtual ~BackendState() = default;
};

struct ReaderBackend {
    int number;       // the backend number, the vendor column of the profile table
    const char* name; // the name the command line takes
    // The profile rows of the type codes its scan step passes to CReader::MarkConnected.
    std::span<const ReaderProfile> profiles;
    // Its box in the connect dialog; a family without a label has none.
    MakerBox makerBox;
    // COM ports a scan of the connect dialog tries before the USB indexes.
    int comScanSteps;
    // The reader sits on a bus: the connect dialog's device and PC addresses reach it.
    bool takesBusAddresses;

    std::unique_ptr<BackendState> (*makeState)();

    // Discovery and reader management. A scan step runs only when its selection is set and no backend is
    // connected yet; it either connects (CReader::MarkConnected) or closes what it opened and clears the
    // connection.
    bool (*scanCom)(CReader& reader, int port);
    bool (*scanUsb)(CReader& reader, int index);
    void (*disconnect)(CReader& reader);
    // The reset exchanges, one try each, not judged; 0 or the failure they gave.
    int32_t (*resetReader)(CReader& reader);
    int32_t (*setAnticollision)(CReader& reader, bool on);
    int32_t (*resetConfiguration)(CReader& reader);

    // Tag operations, one attempt each.
    bool (*rfOn)(CReader& reader);
    // Switches off a carrier that rfOn switched on for good; null where the carrier needs no switching off.
    bool (*rfOff)(CReader& reader);
    bool (*triggerOn)(CReader& reader, bool wait); // `wait`: the pause after a trigger that passed
    bool (*triggerOff)(CReader& reader);
    bool (*inventory)(CReader& reader, char* text);
    bool (*readTid)(CReader& reader, char* text);
    bool (*readEpc)(CReader& reader, int32_t* words);
    // Bank access: words of one piece at most (0: any count; CReader::kPieceWordsMax bounds it), then one
    // attempt per piece (words[i] receives the word at address + i; the words are the caller's only once
    // CReader has confirmed them) and per write. The begin and end hooks, where set, run once around a bank
    // operation; the end hook keeps m_result.
    int (*pieceWords)(const CReader& reader);
    void (*beginBankAccess)(CReader& reader, int bank);
    void (*endBankAccess)(CReader& reader);
    bool (*readBankPiece)(CReader& reader, int32_t* words, int bank, int address, int count);
    bool (*writeBank)(CReader& reader, int bank, int address, int value);

    // How the inventory hook writes the EPC, for the one machine-readable form (reader::CanonicalEpc).
    reader::EpcTextForm epcText;
};

// What a COM scan step's question found: the reader's name for the console line and its profile code; no
// name when the reply was not the reader's.
struct ScanFind {
    const char* name = nullptr;
    uint8_t typeCode = 0;
};

// The two ends of a COM scan step on a port the reader object opens itself. OpenForScan opens port `port`
// with `open`; false, with the connection cleared, when it did not open. EndScanStep logs
// "Connected Reader: <name>" and connects with the profile when `find` names the reader; otherwise it closes
// the port with `close` and clears the connection. Both return whether the step goes on / connected.
bool OpenForScan(CReader& reader, int32_t (*open)(CReader&, int), int port);
bool EndScanStep(CReader& reader, ScanFind find, void (*close)(CReader&));

// The rows of every backend, in the order of the scan chain (backend numbers 1 up).
std::span<const ReaderBackend* const> ReaderBackends();
// The row of backend `number`; nullptr for 0 and numbers without a row.
const ReaderBackend* FindBackend(int number);
// The row whose command-line name is `name`; nullptr when none is.
const ReaderBackend* FindBackendNamed(const char* name);
// The profile row of `typeCode` (the first one in scan order); the "No Reader Connected" row for a code that
// no row has.
const ReaderProfile& FindProfile(uint8_t typeCode);
