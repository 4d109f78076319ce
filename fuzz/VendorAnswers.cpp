#include "VendorAnswers.h"

#include "VendorState.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace fuzz::vendor {

State& TheState() {
    static State state;
    return state;
}

void Start(const uint8_t* data, size_t size) {
    State& state = TheState();
    state.data = data;
    state.size = size;
    state.position = 0;
    state.tagWords.clear();
    state.lastWrite.reset();
}

bool Exhausted() {
    const State& state = TheState();
    return state.position >= state.size;
}

uint8_t Byte() {
    State& state = TheState();
    return state.position < state.size ? state.data[state.position++] : 0;
}

int Value() {
    static constexpr int kEdges[] = {-1,   -2,   -3,   -4001, INT_MIN, INT_MAX, 0x84, 0x83,
                                     4095, 4096, 4097, 65535, 65536,   -65536,  255};
    const uint8_t tag = Byte();
    if (tag < 0xF0) {
        return tag;
    }
    if (tag == 0xFF) { // any four bytes
        uint32_t raw = 0;
        for (int i = 0; i < 4; ++i) {
            raw = raw << 8 | Byte();
        }
        int value;
        std::memcpy(&value, &raw, sizeof value);
        return value;
    }
    return kEdges[tag - 0xF0];
}

size_t Length(size_t most) {
    const int value = Value();
    return value <= 0 ? 0 : std::min(static_cast<size_t>(value), most);
}

void Fill(uint8_t* out, size_t count) {
    State& state = TheState();
    const size_t taken = std::min(count, state.size - std::min(state.position, state.size));
    if (taken > 0) {
        std::memcpy(out, state.data + state.position, taken);
    }
    std::memset(out + taken, 0, count - taken);
    state.position += taken;
}

size_t OpenHandles() {
    const State& state = TheState();
    return state.feigPorts.size() + state.feigDevices.size() + state.feigReaders.size() +
           (state.caenConnected ? 1 : 0);
}

bool DeliveredWord(int bank, int address, int& value) {
    const auto& words = TheState().tagWords;
    const auto found = words.find({bank, address});
    if (found == words.end() || !found->second) {
        return false;
    }
    value = *found->second;
    return true;
}

bool LastWrite(WordWrite& write) {
    if (!TheState().lastWrite) {
        return false;
    }
    write = *TheState().lastWrite;
    return true;
}

} // namespace fuzz::vendor
