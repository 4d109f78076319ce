// Drives Tarnet.dll the way a Windows host program does, one scenario per run, against the simulated reader
// that the Linux side put behind COM1 or on a loopback TCP port. Prints what it got, one "key value" line
// each, and a "FAIL ..." line for every check that failed; the exit status is the number of failed checks.
//   serial-settings    open and close restore the port's own state record
//   exchange           version, inventory, block write and read back, and a reply time-out
//   listener           messages the reader sends on its own ("listening" asks the Linux side for them)
//   tcp PORT           one exchange over TCP, and a refused connection
//   radio              radios through moxlib.dll from the program's folder
#include "ProbeText.h"
#include "Tarnet.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include <windows.h>

namespace {

using Clock = std::chrono::steady_clock;

int g_failures = 0;

void Check(bool ok, const char* what, long long value = 0) {
    if (!ok) {
        std::printf("FAIL %s (%lld)\n", what, value);
        ++g_failures;
    }
}

void Say(const char* key, const std::string& value) {
    std::printf("%s %s\n", key, value.c_str());
    std::fflush(stdout);
}

long long MillisecondsSince(Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

HANDLE OpenCom1() {
    return ::CreateFileA("\\\\.\\COM1", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
}

// The port's own settings, unlike anything the library sets, are back after the library's open and close.
void SerialSettings() {
    HANDLE port = OpenCom1();
    Check(port != INVALID_HANDLE_VALUE, "own open of COM1", static_cast<long long>(::GetLastError()));
    DCB own{};
    own.DCBlength = sizeof own;
    Check(::GetCommState(port, &own) != 0, "GetCommState");
    // A pseudo-terminal keeps 8 bits and no parity whatever is set, so the rate and stop bits tell.
    own.BaudRate = 4800;
    own.StopBits = TWOSTOPBITS;
    Check(::SetCommState(port, &own) != 0, "SetCommState");
    ::CloseHandle(port);

    Check(QRD_Open(1, 115200) == 1, "QRD_Open");
    Check(QRD_Open(1, 115200) == 1, "QRD_Open again");
    Check(QRD_IsOpen() == 1, "QRD_IsOpen while open");
    // The line runs at 115200 8N1 while the library holds it: the reader answers.
    Check(QRD_getActive(1, nullptr) == 0, "QRD_getActive");
    Check(QRD_Close() == 1, "QRD_Close");
    Check(QRD_IsOpen() == 0, "QRD_IsOpen after close");
    Check(QRD_Close() == 1, "QRD_Close when closed");

    port = OpenCom1();
    Check(port != INVALID_HANDLE_VALUE, "own open after close", static_cast<long long>(::GetLastError()));
    DCB after{};
    after.DCBlength = sizeof after;
    Check(::GetCommState(port, &after) != 0, "GetCommState after close");
    ::CloseHandle(port);
    Say("restored", std::to_string(after.BaudRate) + " " + std::to_string(after.StopBits));
    Check(after.BaudRate == 4800 && after.StopBits == TWOSTOPBITS, "settings restored");
    Check(QRD_Open(0, 115200) == 0, "QRD_Open of COM0");
    Check(QRD_Open(9, 115200) == 0, "QRD_Open of an absent COM9");
}

// The reader's version and the tag's ID, as the Linux side asks for them too.
void VersionAndInventory() {
    VersionRecord version{};
    const int32_t versionResult = QRD_getVersion(1, 0, &version);
    Check(versionResult == 0, "QRD_getVersion", versionResult);
    Say("version", VersionText(version));
    TransponderRecord tag{};
    const int32_t inventory = QRD_Inventar(1, 1, &tag);
    Check(inventory == 0, "QRD_Inventar", inventory);
    Say("inventory", HexText(tag.id, tag.idLength < sizeof tag.id ? tag.idLength : sizeof tag.id));
}

void Exchange() {
    Check(QRD_Open(1, 115200) == 1, "QRD_Open");
    Check(QRD_setTimeout(400) == 1, "QRD_setTimeout");
    Check(QRD_getTimeout() == 400, "QRD_getTimeout");

    VersionAndInventory();

    const uint8_t id[12] = {};
    const uint8_t word[2] = {0x5A, 0xC3};
    const int32_t written = QRD_writeBlock(1, 1, 5, 0xC5, 2, id, 12, word);
    Check(written == 0, "QRD_writeBlock", written);
    TransponderRecord read{};
    const int32_t readResult = QRD_readBlock(1, 1, 5, 0xC5, id, 12, &read);
    Check(readResult == 0, "QRD_readBlock", readResult);
    Say("block", HexText(read.blockData, 2));
    Check(read.blockSize == 2 && read.blockData[0] == 0x5A && read.blockData[1] == 0xC3, "block read back");

    // Nobody answers at address 7: the request fails after the reply time-out, the next one is answered.
    const auto start = Clock::now();
    const int32_t silent = QRD_getActive(7, nullptr);
    const long long waited = MillisecondsSince(start);
    Say("timeout", std::to_string(silent) + " " + std::to_string(waited));
    Check(silent == QRD_E_NOREPLY, "no reply from address 7", silent);
    Check(waited >= 300 && waited < 5000, "wait of an unanswered request", waited);
    Check(QRD_getActive(1, nullptr) == 0, "QRD_getActive after the time-out");
    Check(QRD_Close() == 1, "QRD_Close");
}

void Listener() {
    Check(QRD_Open(1, 115200) == 1, "QRD_Open");
    Check(QRD_setTimeout(400) == 1, "QRD_setTimeout");
    Check(QRD_getActive(1, nullptr) == 0, "QRD_getActive");
    Check(QRD_startListener() == 0, "QRD_startListener");
    Check(QRD_startListener() == QRD_E_LISTENING, "second QRD_startListener");
    MessageRecord message{};
    Check(QRD_Listener(&message) == QRD_E_NOMESSAGE, "empty queue");
    Say("listening", "");
    int received = 0;
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    while (received < 3 && Clock::now() < deadline) {
        std::memset(&message, 0, sizeof message);
        const int32_t result = QRD_Listener(&message);
        if (result == QRD_E_NOMESSAGE) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            continue;
        }
        Check(result == 0, "QRD_Listener", result);
        if (result != 0) {
            break;
        }
        ++received;
        const bool status = message.kind == TARNET_MESSAGE_STATUS;
        Say("message", std::to_string(message.kind) + " " +
                           (status ? HexText(message.blockData, message.blockSize)
                                   : HexText(message.id, message.idLength)));
    }
    Check(received == 3, "three messages", received);
    Check(QRD_stopListener() == 0, "QRD_stopListener");
    Check(QRD_Listener(&message) == QRD_E_NOLISTENER, "no listener after the stop");
    // After listening the link still exchanges.
    Check(QRD_getActive(1, nullptr) == 0, "QRD_getActive after listening");
    // A program may end while the listener runs: the process must still end.
    Check(QRD_startListener() == 0, "QRD_startListener before the end");
}

void Tcp(int port) {
    Check(QRD_OpenNetwork("127.0.0.1", port) == 1, "QRD_OpenNetwork");
    VersionAndInventory();
    // A second open without a close fails and leaves the link closed, the connection still held.
    Check(QRD_OpenNetwork("127.0.0.1", port) == 0, "QRD_OpenNetwork while connected");
    Check(QRD_getActive(1, nullptr) == QRD_E_CLOSED, "request on the closed link");
    Check(QRD_CloseNetwork() == 1, "QRD_CloseNetwork");
    Check(QRD_CloseNetwork() == 0, "QRD_CloseNetwork when closed");

    // Nothing listens on port 1 of the loopback address: the connect is refused, not hung.
    const auto start = Clock::now();
    Check(QRD_OpenNetwork("127.0.0.1", 1) == 0, "refused connection");
    Check(MillisecondsSince(start) < 6000, "refused connection within the connect bound",
          MillisecondsSince(start));
    Check(QRD_OpenNetwork(nullptr, port) == 0, "QRD_OpenNetwork without a host");
}

void Radio() {
    const int32_t radios = QRD_attachedRadios();
    Say("radios", std::to_string(radios));
}

} // namespace

int main(int argc, char** argv) {
    const std::string scenario = argc > 1 ? argv[1] : "";
    if (scenario == "serial-settings") {
        SerialSettings();
    } else if (scenario == "exchange") {
        Exchange();
    } else if (scenario == "listener") {
        Listener();
    } else if (scenario == "tcp" && argc > 2) {
        Tcp(std::atoi(argv[2]));
    } else if (scenario == "radio") {
        Radio();
    } else {
        std::printf("usage: tarnet_wine_probe serial-settings|exchange|listener|tcp PORT|radio\n");
        return 100;
    }
    std::printf("failures %d\n", g_failures);
    return g_failures;
}
