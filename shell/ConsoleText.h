// Time stamps on console lines. Pure text: no wx.
#pragma once

#include <ctime>
#include <string>
#include <string_view>

// "14:05:09.123 " for the local time given.
std::string ConsoleTimeStamp(std::time_t seconds, int milliseconds);

// `text` with `stamp` put at the start of each of its lines. Texts come in pieces that may end inside a line:
// `atLineStart` says whether the previous piece ended a line, and is left saying the same of this one.
std::string StampLines(std::string_view text, std::string_view stamp, bool& atLineStart);
