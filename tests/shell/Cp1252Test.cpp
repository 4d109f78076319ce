#include <string>

#include <gtest/gtest.h>

#include "Cp1252.h"

namespace {

struct Conversion {
    std::string bytes;
    std::wstring wide;
};

// The bytes that differ between Windows-1252 and ISO-8859-1, the degree sign, and the five undefined bytes
// that force the ISO-8859-1 reading of the whole text.
class Cp1252RoundTrip : public ::testing::TestWithParam<Conversion> {};

TEST_P(Cp1252RoundTrip, ConvertsBothWays) {
    const Conversion& c = GetParam();
    EXPECT_EQ(cp1252::ToWx(c.bytes).ToStdWstring(), c.wide);
    EXPECT_EQ(cp1252::FromWx(wxString(c.wide)), c.bytes);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, Cp1252RoundTrip,
    ::testing::Values(Conversion{"", L""}, Conversion{"No Reader Connected", L"No Reader Connected"},
                      Conversion{"Temperature:   21.50 \xB0"
                                 "C",
                                 L"Temperature:   21.50 \u00B0C"},
                      Conversion{"\x80 \x84\x93\x94 \x9F\xFF", L"\u20AC \u201E\u201C\u201D \u0178\u00FF"},
                      Conversion{"tag \x81\x8D\x8F\x90\x9D \xB0",
                                 L"tag \u0081\u008D\u008F\u0090\u009D \u00B0"},
                      Conversion{std::string("<00><7F>\r\n"), L"<00><7F>\r\n"}));

TEST(Cp1252, CharactersWithoutAnEightBitFormBecomeQuestionMarks) {
    EXPECT_EQ(cp1252::FromWx(wxString(L"5 \u03A9 at 20 \u00B0C \u20AC")), "5 ? at 20 \xB0"
                                                                          "C \x80");
    EXPECT_EQ(cp1252::FromWx(wxString(L"\u4E2D")), "?");
}

} // namespace
