// Windows stand-in for the outside radio library moxlib.dll: ready, with the number of radios in
// MOXLIB_STANDIN_RADIOS (default 1). It has no radio of its own; the test only needs to see which file the
// library loaded.
#include <cstdint>
#include <cstdlib>

extern "C" __declspec(dllexport) int32_t MoxLib_Init() {
    return 0;
}

extern "C" __declspec(dllexport) int32_t MoxLib_AttachedRadios(int32_t* count) {
    if (count != nullptr) {
        const char* text = std::getenv("MOXLIB_STANDIN_RADIOS");
        *count = text != nullptr ? static_cast<int32_t>(std::strtol(text, nullptr, 10)) : 1;
    }
    return 0;
}
