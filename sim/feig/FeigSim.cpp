/*
 * Simulates a FEIG reader behind a handle-based C++ interface. The free functions at the end check
 * the pointers they dereference and pass each call to one shared Simulation, which keeps the open
 * channels and the readers in two maps. A caller opens a COM port or USB device, sets a COM port's
 * line parameters, creates a reader on the returned handle and then sends commands. Command frames
 * the request, decides whether the reader answers at all, runs the request through Execute and,
 * for ISO commands, on the channel's tag, and keeps both frames for later retrieval.
 */
#include "FeigSim.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "SimTag.h"

namespace feigsim {

namespace {

constexpr size_t kBufferSize = 4096; // what the callers' reply and frame buffers hold
// Includes the terminating zero, so at most 255 characters of version text are copied.
constexpr size_t kVersionSize = 256;
constexpr uint8_t kCmdReaderInfo = 0x66;
constexpr uint8_t kCmdRfOnOff = 0x6A;
constexpr uint8_t kCmdIso = 0xB0;
constexpr uint8_t kCmdWriteConf = 0x81;
constexpr uint8_t kCmdResetConf = 0x83;
constexpr uint8_t kCmdCpuReset = 0x63;
constexpr uint8_t kIsoInventory = 0x01;
constexpr uint8_t kIsoReadBlocks = 0x23;
constexpr uint8_t kIsoWriteBlocks = 0x24;
constexpr uint8_t kIsoBankMode = 0x20;
constexpr uint8_t kTransponderEpcGen2 = 0x84;
// WriteConfBlock reads exactly this many bytes from its caller's pointer; no length is passed.
constexpr size_t kConfBlockSize = 14;

// An unset variable and one set to nothing both come back as an empty string, so callers apply
// their default in either case.
std::string Env(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

// Base 0 accepts hexadecimal and octal C syntax, so "0x5D" gives 93. The whole text must parse:
// "12x" yields the fallback, not 12.
long EnvNumber(const char* name, long fallback) {
    const std::string text = Env(name);
    if (text.empty()) {
        return fallback;
    }
    char* end = nullptr;
    const long value = std::strtol(text.c_str(), &end, 0);
    return end && *end == '\0' ? value : fallback;
}

// More lenient than EnvNumber: items are decimal, text after the digits is ignored, and an item
// that does not start with a number is dropped. "1,x,3" gives 1 and 3.
std::vector<long> EnvNumbers(const char* name, const char* fallback) {
    std::string text = Env(name);
    if (text.empty()) {
        text = fallback;
    }
    std::vector<long> numbers;
    std::stringstream stream(text);
    std::string item;
    while (std::getline(stream, item, ',')) {
        char* end = nullptr;
        const long value = std::strtol(item.c_str(), &end, 10);
        if (end != item.c_str()) {
            numbers.push_back(value);
        }
    }
    return numbers;
}

// Bitwise CRC that shifts towards the low bit, starting at 0xFFFF and without a final inversion.
// With the result appended low byte first, as Frame does, running it over the whole frame gives 0.
uint16_t FrameCrc(const std::vector<uint8_t>& bytes) {
    uint16_t crc = 0xFFFF;
    for (uint8_t b : bytes) {
        crc ^= b;
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc & 1) ? static_cast<uint16_t>((crc >> 1) ^ 0x8408) : static_cast<uint16_t>(crc >> 1);
        }
    }
    return crc;
}

// Length, address, command, payload and CRC (low byte first).
std::vector<uint8_t> Frame(uint8_t address, uint8_t command, const std::vector<uint8_t>& payload) {
    std::vector<uint8_t> frame;
    // The length counts the whole frame: itself, address, command and two CRC bytes make the 5. A
    // two-byte request gives 7. The cap keeps payloads over 250 bytes from wrapping the single
    // length byte.
    frame.push_back(static_cast<uint8_t>(std::min<size_t>(payload.size() + 5, 0xFF)));
    frame.push_back(address);
    frame.push_back(command);
    frame.insert(frame.end(), payload.begin(), payload.end());
    // Computed after the length byte is in place, because the CRC covers it too.
    const uint16_t crc = FrameCrc(frame);
    frame.push_back(static_cast<uint8_t>(crc & 0xFF));
    frame.push_back(static_cast<uint8_t>(crc >> 8));
    return frame;
}

// One open COM port or USB device, together with the tag in front of it. OpenCom clears the line
// settings below, and Answers ignores them for USB.
struct Channel {
    bool usb = false;
    int number = 0;
    // Decided when the channel opens; changing the variables afterwards does not attach or detach
    // a reader.
    bool hasReader = false;
    std::string baud = "38400";
    std::string frame = "8E1";
    std::shared_ptr<sim::SimTag> tag;
    int isoCommands = 0; // since the channel opened
    int isoSucceeded = 0;
};

// State behind one reader handle. The channel is held by handle, not by pointer, because it may be
// closed while the reader still exists; Command looks it up afresh each time.
struct Reader {
    int channel = 0;
    bool field = false;
    std::vector<uint8_t> sent;
    std::vector<uint8_t> received;
    std::map<int, std::vector<uint8_t>> confBlocks;
};

// A command's outcome: the reader's status and reply data, or no answer at all.
struct Answer {
    bool answered = true;
    uint8_t status = 0;
    std::vector<uint8_t> data;
};

// Public methods take m_mutex themselves; the private helpers that touch shared state expect the
// caller to hold it already.
class Simulation {
public:
    // Returns a positive handle or a negative error. The text must be a plain decimal number from
    // 1 up: "3" is accepted, "COM3" gives kErrParameter.
    int OpenCom(const char* portNumber) {
        if (!portNumber) {
            return kErrParameter;
        }
        char* end = nullptr;
        const long number = std::strtol(portNumber, &end, 10);
        if (end == portNumber || *end != '\0' || number < 1) {
            return kErrParameter;
        }
        const auto ports = EnvNumbers("FEIGSIM_COM_PORTS", "1,2,3,4");
        if (std::find(ports.begin(), ports.end(), number) == ports.end()) {
            return kErrNoPort;
        }
        std::lock_guard lock(m_mutex);
        for (const auto& [handle, channel] : m_channels) {
            if (!channel.usb && channel.number == number) {
                return kErrNoPort; // already open
            }
        }
        Channel channel;
        channel.number = static_cast<int>(number);
        // The default 0 cannot match, since number is at least 1 here, so without the variable no
        // COM port has a reader.
        channel.hasReader = number == EnvNumber("FEIGSIM_COM_READER", 0);
        // Empty settings keep the port mute until SetPortPara has set both Baud and Frame.
        channel.baud.clear();
        channel.frame.clear();
        return AddChannel(std::move(channel));
    }

    // Values are stored unchecked. An unsuitable baud or frame is accepted here and shows up only
    // later, when Answers refuses and commands end in kErrTimeout.
    int SetPortPara(int port, const char* name, const char* value) {
        if (!name || !value) {
            return kErrParameter;
        }
        std::lock_guard lock(m_mutex);
        auto it = m_channels.find(port);
        if (it == m_channels.end() || it->second.usb) {
            return kErrUnknownHandle;
        }
        if (std::strcmp(name, "Baud") == 0) {
            it->second.baud = value;
        } else if (std::strcmp(name, "Frame") == 0) {
            // "Timeout" is accepted but not stored, since nothing here waits; other names are
            // refused below.
            it->second.frame = value;
        } else if (std::strcmp(name, "Timeout") != 0) {
            return kErrParameter;
        }
        return 0;
    }

    // The usb flag must match the channel's kind, so a COM close cannot close a USB device or the
    // reverse. Readers on the channel stay in m_readers, and their commands then fail with
    // kErrUnknownHandle.
    int CloseChannel(int handle, bool usb) {
        std::lock_guard lock(m_mutex);
        auto it = m_channels.find(handle);
        if (it == m_channels.end() || it->second.usb != usb) {
            return kErrUnknownHandle;
        }
        m_channels.erase(it);
        return 0;
    }

    // Option 1 restarts the scan, option 2 continues it. With two readers configured, option 1
    // opens number 1, option 2 opens number 2, and another option 2 returns kErrNoDevice.
    int ScanAndOpenUsb(int scanOption) {
        if (scanOption != 1 && scanOption != 2) {
            return kErrParameter;
        }
        const long devices = EnvNumber("FEIGSIM_USB_READERS", 0);
        std::lock_guard lock(m_mutex);
        if (scanOption == 1) {
            m_usbCursor = 0;
        }
        if (m_usbCursor >= devices) {
            return kErrNoDevice;
        }
        Channel channel;
        channel.usb = true;
        channel.number = ++m_usbCursor;
        channel.hasReader = true;
        return AddChannel(std::move(channel));
    }

    // The channel must be open already. Several readers may be made on one channel; they then
    // share its tag and its ISO counters but keep their own frames and configuration blocks.
    int NewReader(int handle) {
        std::lock_guard lock(m_mutex);
        if (m_channels.find(handle) == m_channels.end()) {
            return kErrUnknownHandle;
        }
        const int reader = m_nextHandle++;
        m_readers[reader].channel = handle;
        return reader;
    }

    int DeleteReader(int reader) {
        std::lock_guard lock(m_mutex);
        return m_readers.erase(reader) ? 0 : kErrUnknownHandle;
    }

    // Returns a negative library error, or the reader's status, where 0 is success. The reply
    // length is zeroed before anything can fail, so a caller that passes it never sees a stale
    // value.
    int Command(int reader, uint8_t address, uint8_t command, const std::vector<uint8_t>& request,
                unsigned char* reply, int* replyLength) {
        std::lock_guard lock(m_mutex);
        if (replyLength) {
            *replyLength = 0;
        }
        auto it = m_readers.find(reader);
        if (it == m_readers.end()) {
            return kErrUnknownHandle;
        }
        Reader& state = it->second;
        auto channel = m_channels.find(state.channel);
        if (channel == m_channels.end()) {
            return kErrUnknownHandle; // the port or device was closed under the reader
        }
        // Recorded before it is known whether the reader answers, so the sent frame can be fetched
        // after a timeout, while the received one is then empty.
        state.sent = Frame(address, command, request);
        state.received.clear();
        if (!Answers(channel->second, address)) {
            return kErrTimeout;
        }
        const Answer answer = Execute(state, channel->second, command, request);
        if (!answer.answered) {
            return kErrTimeout;
        }
        // The status leads the payload in the recorded frame but is not copied to reply; the
        // caller gets it as the return value. Reader information has 11 data bytes, so its payload
        // is 12 bytes and its frame 17.
        std::vector<uint8_t> payload{answer.status};
        payload.insert(payload.end(), answer.data.begin(), answer.data.end());
        state.received = Frame(address, command, payload);
        if (reply) {
            const size_t n = std::min(answer.data.size(), kBufferSize);
            std::copy_n(answer.data.begin(), n, reply);
            if (replyLength) {
                *replyLength = static_cast<int>(n);
            }
        }
        return answer.status;
    }

    // Returns the number of bytes copied, which is 0 when there is no frame to show. The size of
    // the caller's buffer is not passed in, so it must have room for kBufferSize bytes.
    int LastFrame(int reader, bool sent, unsigned char* frame) {
        std::lock_guard lock(m_mutex);
        auto it = m_readers.find(reader);
        if (it == m_readers.end() || !frame) {
            return kErrUnknownHandle;
        }
        const auto& bytes = sent ? it->second.sent : it->second.received;
        const size_t n = std::min(bytes.size(), kBufferSize);
        std::copy_n(bytes.begin(), n, frame);
        return static_cast<int>(n);
    }

private:
    // The caller holds m_mutex. Each channel gets its own new tag, so memory written through an
    // earlier open is not seen again.
    int AddChannel(Channel channel) {
        sim::TagOptions options;
        const std::string temperature = Env("FEIGSIM_TAG_TEMPERATURE");
        if (!temperature.empty()) {
            // Text that does not start with a number gives 0 degrees, not the default temperature.
            options.temperatureC = std::strtod(temperature.c_str(), nullptr);
        }
        channel.tag = std::make_shared<sim::SimTag>(options);
        const int handle = m_nextHandle++;
        m_channels[handle] = std::move(channel);
        return handle;
    }

    // False means silence, which Command turns into kErrTimeout, not into an error status. The
    // line settings are compared as exact text and matter only on a COM port.
    static bool Answers(const Channel& channel, uint8_t address) {
        if (!channel.hasReader || Env("FEIGSIM_SILENT") == "1" || (address != 0 && address != 0xFF)) {
            return false;
        }
        return channel.usb || (channel.baud == "38400" && channel.frame == "8E1");
    }

    static Answer ReaderInformation() {
        // Only the low byte of the number is kept.
        const auto type = static_cast<uint8_t>(EnvNumber("FEIGSIM_READER_TYPE", 0x5E));
        // Firmware 3.10, hardware type 1, UHF transponders; buffer sizes by model.
        const uint16_t buffer = type == 0x37 ? 0x0100 : 0x0800;
        const uint8_t hi = static_cast<uint8_t>(buffer >> 8);
        const uint8_t lo = static_cast<uint8_t>(buffer & 0xFF);
        return {true, 0, {0x03, 0x0A, 0x00, 0x01, type, 0x00, 0x10, hi, lo, hi, lo}};
    }

    // An empty Answer stands for success: answered, status 0, no data.
    Answer Execute(Reader& reader, Channel& channel, uint8_t command, const std::vector<uint8_t>& request) {
        switch (command) {
        case kCmdReaderInfo:
            return ReaderInformation();
        case kCmdRfOnOff:
            reader.field = !request.empty() && request[0] != 0;
            return {};
        case kCmdCpuReset:
            reader.field = false;
            return {};
        case kCmdResetConf:
            reader.confBlocks.clear();
            return {};
        case kCmdWriteConf:
            // Indexing request[0] relies on WriteConfBlock, which puts the block number in front
            // of the data. Writing a block again replaces its earlier content.
            reader.confBlocks[request[0]].assign(request.begin() + 1, request.end());
            return {};
        case kCmdIso:
            return Iso(channel, request);
        default:
            return {true, kStatusUnknownCommand, {}};
        }
    }

    static bool EnvSaysAbsent() { return Env("FEIGSIM_TAG_PRESENT") == "0"; }

    Answer Iso(Channel& channel, const std::vector<uint8_t>& request) {
        // Counts each ISO command, failed ones included. With FEIGSIM_ISO_FAIL_FIRST at 2, indexes
        // 0 and 1 fail and the third command is the first to reach the tag.
        const int index = channel.isoCommands++;
        const long failFirst = EnvNumber("FEIGSIM_ISO_FAIL_FIRST", 0);
        const long failAfter = EnvNumber("FEIGSIM_ISO_FAIL_AFTER", -1);
        // The default of -1 switches the second condition off, while 0 makes ISO commands fail
        // from the start. Injected failures do not raise isoSucceeded, so once the limit is
        // reached it holds until the variable changes.
        if (index < failFirst || (failAfter >= 0 && channel.isoSucceeded >= failAfter)) {
            return {true, kStatusRfError, {}};
        }
        // Applied before each command that gets this far, so a test can take the tag away and
        // bring it back on an open channel.
        channel.tag->SetPresent(!EnvSaysAbsent());
        Answer answer = IsoOnTag(*channel.tag, request);
        if (answer.status == 0) {
            ++channel.isoSucceeded;
        }
        return answer;
    }

    // Reads and writes share a layout: r[0] subcommand, r[1] mode, r[2] bank, r[3] and r[4] word
    // address with the high byte first, r[5] word count. Writes add the block size in r[6] and the
    // data from r[7] on.
    static Answer IsoOnTag(sim::SimTag& tag, const std::vector<uint8_t>& r) {
        if (r.empty()) {
            return {true, kStatusLengthError, {}};
        }
        if (!tag.Present()) {
            return {true, kStatusNoTransponder, {}};
        }
        switch (r[0]) {
        case kIsoInventory: {
            if (r.size() != 2) {
                return {true, kStatusLengthError, {}};
            }
            const auto epc = tag.EpcBytes();
            // The last of these four bytes counts EPC bytes, not words: a six-word EPC gives 12
            // and 16 bytes of data in all.
            std::vector<uint8_t> data{1, kTransponderEpcGen2, 0x00, static_cast<uint8_t>(epc.size())};
            data.insert(data.end(), epc.begin(), epc.end());
            return {true, 0, data};
        }
        case kIsoReadBlocks: {
            if (r.size() != 6) {
                return {true, kStatusLengthError, {}};
            }
            if (r[1] != kIsoBankMode) {
                return {true, kStatusUnsupported, {}};
            }
            const int address = r[3] << 8 | r[4];
            const int count = r[5];
            std::vector<uint16_t> words;
            // Zero is refused here because ReadWords would accept it and return no words. An
            // injected read fault also makes ReadWords fail, so it is reported as an address error
            // too.
            if (count == 0 || !tag.ReadWords(r[2], address, count, words)) {
                return {true, kStatusAddressError, {}};
            }
            // Block count, block size, then per block its security status and the word, high byte first.
            std::vector<uint8_t> data{static_cast<uint8_t>(count), 2};
            // Three bytes per word: two words give 2 + 2 * 3 = 8 bytes, and a word 0x5501 is sent
            // as 00 55 01.
            for (uint16_t w : words) {
                data.insert(data.end(), {0x00, static_cast<uint8_t>(w >> 8), static_cast<uint8_t>(w & 0xFF)});
            }
            return {true, 0, data};
        }
        case kIsoWriteBlocks: {
            // The minimum size is tested first because the second test reads r[5] and r[6]. Two
            // words of two bytes need 7 + 4 = 11 bytes.
            if (r.size() < 7 || r.size() != 7 + static_cast<size_t>(r[5]) * r[6]) {
                return {true, kStatusLengthError, {}};
            }
            if (r[1] != kIsoBankMode || r[6] != 2 || r[5] == 0) {
                return {true, kStatusUnsupported, {}};
            }
            const int address = r[3] << 8 | r[4];
            for (int i = 0; i < r[5]; ++i) {
                const auto value = static_cast<uint16_t>(r[7 + 2 * i] << 8 | r[8 + 2 * i]);
                // Words are written one at a time with no rollback: if the third fails, the first
                // two stay changed although the command reports an error.
                if (!tag.WriteWord(r[2], address + i, value)) {
                    return {true, kStatusWriteError, {}};
                }
            }
            return {true, 0, {}};
        }
        default:
            return {true, kStatusUnknownCommand, {}};
        }
    }

    // Guards both maps, everything stored in them, and the two counters below.
    std::mutex m_mutex;
    std::map<int, Channel> m_channels;
    std::map<int, Reader> m_readers;
    // Channels and readers draw from this one counter and numbers are not reused, so a closed
    // handle does not come to mean a newer object.
    int m_nextHandle = 1;
    // Number of the USB device opened last in the current scan; 0 means that the scan starts at
    // the first.
    long m_usbCursor = 0;
};

// Created on first use and shared by all the functions below, which is why NewReader knows a
// handle that OpenComPort returned.
Simulation& TheSimulation() {
    static Simulation simulation;
    return simulation;
}

} // namespace

// The caller's buffer must hold kVersionSize bytes. Both tables are indexed by Library, so their
// order must follow that enum.
void DllVersion(Library library, char* version) {
    if (!version) {
        return;
    }
    static const char* const names[] = {"FEIGSIM_FEISC_VERSION", "FEIGSIM_FECOM_VERSION",
                                        "FEIGSIM_FEUSB_VERSION"};
    static const char* const defaults[] = {"05.08.02", "02.09.01", "03.04.00"};
    std::string text = Env(names[library]);
    if (text.empty()) {
        text = defaults[library];
    }
    const size_t n = std::min(text.size(), kVersionSize - 1);
    std::memcpy(version, text.data(), n);
    version[n] = '\0';
}

int OpenComPort(const char* portNumber) {
    return TheSimulation().OpenCom(portNumber);
}
int SetComPortPara(int port, const char* name, const char* value) {
    return TheSimulation().SetPortPara(port, name, value);
}
int CloseComPort(int port) {
    return TheSimulation().CloseChannel(port, false);
}
int ScanAndOpenUsb(int scanOption, int /*deviceId*/) {
    return TheSimulation().ScanAndOpenUsb(scanOption);
}
int CloseUsbDevice(int device) {
    return TheSimulation().CloseChannel(device, true);
}
int NewReader(int portOrDevice) {
    return TheSimulation().NewReader(portOrDevice);
}
int DeleteReader(int reader) {
    return TheSimulation().DeleteReader(reader);
}

// The length of the reply is not reported; info must have room for the 11 bytes that
// ReaderInformation produces.
int ReaderInfo(int reader, unsigned char busAddress, unsigned char mode, unsigned char* info) {
    if (!info) {
        return kErrParameter;
    }
    return TheSimulation().Command(reader, busAddress, kCmdReaderInfo, {mode}, info, nullptr);
}

int RfOnOff(int reader, unsigned char busAddress, unsigned char field) {
    return TheSimulation().Command(reader, busAddress, kCmdRfOnOff, {field}, nullptr, nullptr);
}

// The length limits are checked before the request is copied into a vector, so a negative length
// never forms an invalid range.
int IsoCommand(int reader, unsigned char busAddress, const unsigned char* request, int requestLength,
               unsigned char* reply, int* replyLength) {
    if (!request || !reply || !replyLength || requestLength < 0 ||
        requestLength > static_cast<int>(kBufferSize)) {
        return kErrParameter;
    }
    return TheSimulation().Command(reader, busAddress, kCmdIso, {request, request + requestLength}, reply,
                                   replyLength);
}

// The request is the block number followed by 14 data bytes, 15 in all, which is the layout that
// Execute takes apart.
int WriteConfBlock(int reader, unsigned char busAddress, unsigned char block, const unsigned char* data) {
    if (!data) {
        return kErrParameter;
    }
    std::vector<uint8_t> request{block};
    request.insert(request.end(), data, data + kConfBlockSize);
    return TheSimulation().Command(reader, busAddress, kCmdWriteConf, request, nullptr, nullptr);
}

int ResetConfBlock(int reader, unsigned char busAddress, unsigned char mode) {
    return TheSimulation().Command(reader, busAddress, kCmdResetConf, {mode}, nullptr, nullptr);
}

int CpuReset(int reader, unsigned char busAddress) {
    return TheSimulation().Command(reader, busAddress, kCmdCpuReset, {}, nullptr, nullptr);
}

int LastSentFrame(int reader, unsigned char* frame) {
    return TheSimulation().LastFrame(reader, true, frame);
}
int LastReceivedFrame(int reader, unsigned char* frame) {
    return TheSimulation().LastFrame(reader, false, frame);
}

} // namespace feigsim
