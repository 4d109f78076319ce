// Failures travel inside the library as exceptions carrying a result code; the exports return the code.
#pragma once

#include <cstdint>
#include <exception>

namespace tarnet {

class TarnetError : public std::exception {
public:
    explicit TarnetError(int32_t code) : m_code(code) {}
    int32_t Code() const { return m_code; }
    const char* what() const noexcept override { return "Tarnet failure"; }

private:
    int32_t m_code;
};

[[noreturn]] inline void Fail(int32_t code) {
    throw TarnetError(code);
}

} // namespace tarnet
