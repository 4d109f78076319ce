// Stand-in for the CAEN reader library (libcaenreader.so): simulated A828EU/A829EU readers with the simulated
// sensor tag, exported under the symbol names of the application's CAEN call layer.
//
// Environment variables, read when they are used:
//   CAENSIM_COM_READER       COM port number that a reader is attached to (default: none); a connect to any
//                            other port, or with a baud rate other than 115200, answers kPowerOff (-2)
//   CAENSIM_MODEL            model text (default "A828EU"), CAENSIM_SERIAL serial-number text (default
//   "0000412") CAENSIM_TAG_PRESENT      "0": no tag in the field; inventories find nothing, reads and writes
//   fail CAENSIM_TAG_TEMPERATURE  tag temperature in degrees Celsius, taken at connect
// Each connect starts a fresh tag. Results: 0 success, -2 no reader, -4 bad parameter, -5 unknown handle,
// -6 tag not found or memory access refused.
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "CaenExports.h"
#include "SimTag.h"

namespace {

constexpr int kPowerOff = -2;
constexpr int kBadParameter = -4;
constexpr int kUnknownHandle = -5;
constexpr int kTagNotFound = -6;
constexpr int kMaxBytes = 512;

std::string Env(const char* name, const char* fallback = "") {
    const char* value = std::getenv(name);
    return value && *value ? value : fallback;
}

using Record = std::array<uint8_t, caen::kTagRecordSize>;

struct Connection {
    std::shared_ptr<sim::SimTag> tag;
    std::vector<Record> records; // the last inventory's list, handed out to the caller
    bool powered = false;
};

class Simulation {
public:
    int Connect(int transport, const char* text, int* handle, const int* option) {
        if (transport != 0 || !text || !handle || !option) {
            return kBadParameter;
        }
        int port = 0;
        int baud = 0;
        char parity = 0;
        int bits = 0;
        int stop = 0;
        int consumed = 0;
        if (std::sscanf(text, "COM%d:%d:%c:%d:%d%n", &port, &baud, &parity, &bits, &stop, &consumed) != 5 ||
            text[consumed] != '\0') {
            return kBadParameter;
        }
        const int readerPort = std::atoi(Env("CAENSIM_COM_READER", "0").c_str());
        if (port != readerPort || baud != 115200 || parity != 'N' || bits != 8 || stop != 1) {
            return kPowerOff;
        }
        sim::TagOptions options;
        const std::string temperature = Env("CAENSIM_TAG_TEMPERATURE");
        if (!temperature.empty()) {
            options.temperatureC = std::strtod(temperature.c_str(), nullptr);
        }
        std::lock_guard lock(m_mutex);
        const int id = m_nextHandle++;
        m_connections[id].tag = std::make_shared<sim::SimTag>(options);
        *handle = id;
        return 0;
    }

    int Disconnect(int handle) {
        std::lock_guard lock(m_mutex);
        return m_connections.erase(handle) ? 0 : kUnknownHandle;
    }

    int Setup(int handle, int /*value*/) {
        std::lock_guard lock(m_mutex);
        return Find(handle) ? 0 : kUnknownHandle;
    }

    int PowerOn(int handle) {
        std::lock_guard lock(m_mutex);
        Connection* connection = Find(handle);
        if (!connection) {
            return kUnknownHandle;
        }
        connection->powered = true;
        return 0;
    }

    int ModelAndSerial(int handle, char* model, char* serial) {
        if (!model || !serial) {
            return kBadParameter;
        }
        std::lock_guard lock(m_mutex);
        if (!Find(handle)) {
            return kUnknownHandle;
        }
        CopyText(Env("CAENSIM_MODEL", "A828EU"), model);
        CopyText(Env("CAENSIM_SERIAL", "0000412"), serial);
        return 0;
    }

    int Inventory(int handle, uint8_t** records, int* count) {
        if (!records || !count) {
            return kBadParameter;
        }
        std::lock_guard lock(m_mutex);
        Connection* connection = Find(handle);
        if (!connection) {
            return kUnknownHandle;
        }
        connection->records.clear();
        if (TagPresent(*connection)) {
            const auto epc = connection->tag->EpcBytes();
            Record record{};
            const size_t n = std::min(epc.size(), caen::kTagIdMax);
            std::copy_n(epc.begin(), n, record.begin());
            const auto length = static_cast<int16_t>(n);
            std::memcpy(record.data() + caen::kTagIdLengthOffset, &length, sizeof length);
            connection->records.push_back(record);
        }
        // An empty list still answers with a valid pointer, as the reader did answer.
        *records = connection->records.empty() ? m_emptyList.data() : connection->records.front().data();
        *count = static_cast<int>(connection->records.size());
        return 0;
    }

    int Access(int handle, const uint8_t* record, int16_t bank, int byteAddress, int byteCount, uint8_t* read,
               const uint8_t* write) {
        if (!record || byteAddress < 0 || byteAddress % 2 != 0 || byteCount <= 0 || byteCount % 2 != 0 ||
            byteCount > kMaxBytes) {
            return kBadParameter;
        }
        std::lock_guard lock(m_mutex);
        Connection* connection = Find(handle);
        if (!connection) {
            return kUnknownHandle;
        }
        if (!TagPresent(*connection) || !Selects(*connection, record)) {
            return kTagNotFound;
        }
        sim::SimTag& tag = *connection->tag;
        if (read) {
            std::vector<uint16_t> words;
            if (!tag.ReadWords(bank, byteAddress / 2, byteCount / 2, words)) {
                return kTagNotFound;
            }
            for (size_t i = 0; i < words.size(); ++i) {
                read[2 * i] = static_cast<uint8_t>(words[i] >> 8);
                read[2 * i + 1] = static_cast<uint8_t>(words[i] & 0xFF);
            }
            return 0;
        }
        for (int i = 0; i < byteCount / 2; ++i) {
            const auto value = static_cast<uint16_t>(write[2 * i] << 8 | write[2 * i + 1]);
            if (!tag.WriteWord(bank, byteAddress / 2 + i, value)) {
                return kTagNotFound;
            }
        }
        return 0;
    }

private:
    Connection* Find(int handle) {
        auto it = m_connections.find(handle);
        return it == m_connections.end() ? nullptr : &it->second;
    }

    static bool TagPresent(Connection& connection) {
        connection.tag->SetPresent(Env("CAENSIM_TAG_PRESENT") != "0");
        return connection.tag->Present();
    }

    // A record with an ID selects the tag with that EPC; an empty record accesses the tag in the field.
    static bool Selects(const Connection& connection, const uint8_t* record) {
        int16_t length = 0;
        std::memcpy(&length, record + caen::kTagIdLengthOffset, sizeof length);
        if (length == 0) {
            return true;
        }
        const auto epc = connection.tag->EpcBytes();
        return length > 0 && static_cast<size_t>(length) == epc.size() &&
               std::equal(epc.begin(), epc.end(), record);
    }

    static void CopyText(const std::string& text, char* out) {
        const size_t n = std::min(text.size(), caen::kTextSize - 1);
        std::memcpy(out, text.data(), n);
        out[n] = '\0';
    }

    std::mutex m_mutex;
    std::map<int, Connection> m_connections;
    Record m_emptyList{};
    int m_nextHandle = 1;
};

Simulation& TheSimulation() {
    static Simulation simulation;
    return simulation;
}

} // namespace

extern "C" {

int CaenReader_Connect(int transport, const char* connection, int* handle, const int* option) {
    return TheSimulation().Connect(transport, connection, handle, option);
}
int CaenReader_Setup(int handle, int value) {
    return TheSimulation().Setup(handle, value);
}
int CaenReader_Disconnect(int handle) {
    return TheSimulation().Disconnect(handle);
}
int CaenReader_ModelAndSerial(int handle, char* model, char* serial) {
    return TheSimulation().ModelAndSerial(handle, model, serial);
}
int CaenReader_PowerOn(int handle, int /*value*/) {
    return TheSimulation().PowerOn(handle);
}
int CaenReader_Inventory(int handle, int /*source*/, uint8_t** records, int* count) {
    return TheSimulation().Inventory(handle, records, count);
}
int CaenReader_Read(int handle, const uint8_t* record, int16_t bank, int byteAddress, int byteCount,
                    uint8_t* buffer) {
    if (!buffer) {
        return kBadParameter;
    }
    return TheSimulation().Access(handle, record, bank, byteAddress, byteCount, buffer, nullptr);
}
int CaenReader_Write(int handle, const uint8_t* record, int16_t bank, int byteAddress, int byteCount,
                     const uint8_t* data) {
    if (!data) {
        return kBadParameter;
    }
    return TheSimulation().Access(handle, record, bank, byteAddress, byteCount, nullptr, data);
}

} // extern "C"
