// What tagmeter remembers between runs: the connect dialog's maker and bus addresses, the measurement page's
// "Continuous with", interval, load time and limits, and the main window's size and position. They are kept
// with wxFileConfig in the user's config folder ($XDG_CONFIG_HOME/tagmeter/tagmeter.conf, ~/.config when the
// variable is unset). Every field is optional: one that is missing or out of range leaves the program's
// default in place, the others still apply.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <wx/gdicmn.h>
#include <wx/string.h>

struct RememberedSettings {
    std::optional<std::string> maker; // the label of the ticked box of the connect dialog: "Feig", "Tervik"
    std::optional<int> deviceAddress; // 0 .. 253
    std::optional<int> pcAddress;     // 0 .. 253
    std::optional<bool> continuous;
    std::optional<int> intervalSeconds; // 0 .. 2147483 (0: the default interval)
    std::optional<int> loadTimeSeconds; // 0 .. 2147483
    std::optional<double> lowerLimit;   // degrees Celsius
    std::optional<double> upperLimit;
    std::optional<wxPoint> windowPosition; // where the window's top edge is on a display
    std::optional<wxSize> windowSize;
};

// The makers the connect dialog lets the user tick, by the names the file keeps: their boxes' labels.
std::vector<const char*> RememberedMakers();

// The settings file of the user.
wxString RememberedSettingsPath();

// Reads `path`. A missing file is a first start: nothing remembered, nothing said. A file that cannot be read
// (also anything but a regular file, such as a pipe) or is damaged is ignored whole; a field out of range is
// ignored alone. Each problem adds one line (8-bit text, no line end) to `problems`.
RememberedSettings LoadRememberedSettings(const wxString& path, std::vector<std::string>& problems);

// Writes the fields that have a value into `path` (replacing it whole, through a temporary file), creating
// its folder. Returns why it could not, or an empty text.
std::string SaveRememberedSettings(const wxString& path, const RememberedSettings& settings);
