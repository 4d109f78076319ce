#include "Settings.h"

#include <limits>
#include <memory>

#include <wx/display.h>
#include <wx/fileconf.h>
#include <wx/filename.h>
#include <wx/log.h>
#include <wx/mstream.h>
#include <wx/sstream.h>
#include <wx/stdpaths.h>

#include "Backend.h"
#include "Cp1252.h"
#include "FileBytes.h"
#include "MeasurementLog.h"
#include "ReaderConnection.h"
#include "SensorEvaluation.h"

namespace {

constexpr int kMaxSeconds = std::numeric_limits<int32_t>::max() / 1000;
constexpr int kMinWindowWidth = 320;
constexpr int kMinWindowHeight = 240;
constexpr int kMaxWindowExtent = 16384;
constexpr size_t kMaxFileSize = 64 * 1024;

// Keys of the file.
constexpr const char* kMaker = "/ConnectDialog/Maker";
constexpr const char* kDeviceAddress = "/ConnectDialog/DeviceAddress";
constexpr const char* kPcAddress = "/ConnectDialog/PcAddress";
constexpr const char* kContinuous = "/Measurement/Continuous";
constexpr const char* kInterval = "/Measurement/Interval";
constexpr const char* kLoadTime = "/Measurement/LoadTime";
constexpr const char* kLowerLimit = "/Measurement/LowerLimit";
constexpr const char* kUpperLimit = "/Measurement/UpperLimit";
constexpr const char* kWindowX = "/MainWindow/X";
constexpr const char* kWindowY = "/MainWindow/Y";
constexpr const char* kWindowWidth = "/MainWindow/Width";
constexpr const char* kWindowHeight = "/MainWindow/Height";

bool IsNameCharacter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

bool IsName(std::string_view text) {
    if (text.empty()) {
        return false;
    }
    for (const char c : text) {
        if (!IsNameCharacter(c)) {
            return false;
        }
    }
    return true;
}

std::string_view Trimmed(std::string_view text) {
    const size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

// The number of the first line that is not what this program writes (blank, comment, "[Group]", "Key=value"
// with plain names and printable values), or 0 when every line is. wxFileConfig asserts on some malformed
// lines (an empty key, a '/' in a group name), so nothing else is handed to it.
int FirstDamagedLine(const std::string& text) {
    int number = 0;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        ++number;
        const std::string_view line = Trimmed(std::string_view(text).substr(start, end - start));
        start = end + 1;
        for (const char c : line) {
            if (static_cast<unsigned char>(c) < 0x20 && c != '\t') {
                return number;
            }
        }
        if (line.empty() || line[0] == '#' || line[0] == ';') {
            continue;
        }
        if (line.front() == '[') {
            if (line.back() != ']' || !IsName(line.substr(1, line.size() - 2))) {
                return number;
            }
            continue;
        }
        const size_t equals = line.find('=');
        if (equals == std::string_view::npos || !IsName(Trimmed(line.substr(0, equals)))) {
            return number;
        }
    }
    return 0;
}

// Collects what wxFileConfig logs while it parses, instead of showing it.
class CParseLog : public wxLog {
public:
    CParseLog() : m_previous(wxLog::SetActiveTarget(this)) {}
    ~CParseLog() override { wxLog::SetActiveTarget(m_previous); }
    bool Complained() const { return m_complained; }

protected:
    void DoLogRecord(wxLogLevel level, const wxString&, const wxLogRecordInfo&) override {
        if (level <= wxLOG_Warning) {
            m_complained = true;
        }
    }

private:
    wxLog* m_previous;
    bool m_complained = false;
};

std::string Narrow(const wxString& text) {
    return cp1252::FromWx(text);
}

// Reads the whole file; false with the reason when it cannot. Only a regular file is read: a pipe or a device
// in its place could keep the program waiting at its start.
bool ReadSmallFile(const wxString& path, std::string& content, std::string& error) {
    error = ReadRegularFile(path.utf8_string(), kMaxFileSize, content);
    if (error.empty() && content.size() > kMaxFileSize) {
        error = "larger than a settings file can be";
    }
    return error.empty();
}

// Reads the fields one by one, each checked on its own.
class CFieldReader {
public:
    CFieldReader(const wxFileConfig& config, const wxString& path, std::vector<std::string>& problems)
        : m_config(config), m_path(Narrow(path)), m_problems(problems) {}

    std::optional<long> Number(const char* key, long low, long high) {
        wxString text;
        if (!m_config.Read(key, &text)) {
            return std::nullopt;
        }
        long value = 0;
        if (!text.ToLong(&value) || value < low || value > high) {
            OutOfRange(key, text);
            return std::nullopt;
        }
        return value;
    }

    std::optional<double> Celsius(const char* key) {
        wxString text;
        if (!m_config.Read(key, &text)) {
            return std::nullopt;
        }
        const std::optional<double> value = evaluation::ParseCelsius(Narrow(text));
        if (!value) {
            OutOfRange(key, text);
        }
        return value;
    }

    std::optional<std::string> OneOf(const char* key, const auto& choices) {
        wxString text;
        if (!m_config.Read(key, &text)) {
            return std::nullopt;
        }
        for (const char* choice : choices) {
            if (text == choice) {
                return std::string(choice);
            }
        }
        OutOfRange(key, text);
        return std::nullopt;
    }

    void OutOfRange(const char* key, const wxString& text) {
        m_problems.push_back("Settings file " + m_path + ": " + (key + 1) + " = " + Narrow(text) +
                             " is out of range, ignored");
    }

private:
    const wxFileConfig& m_config;
    std::string m_path;
    std::vector<std::string>& m_problems;
};

bool OnADisplay(const wxPoint& position, const wxSize& size) {
    // The middle of the window's top edge, where its title bar is, must be on a screen.
    return wxDisplay::GetFromPoint(wxPoint(position.x + size.x / 2, position.y + 1)) != wxNOT_FOUND;
}

} // namespace

std::vector<const char*> RememberedMakers() {
    std::vector<const char*> names;
    for (const ReaderBackend* backend : ReaderBackends()) {
        if (backend->makerBox.label != nullptr && backend->makerBox.offered) {
            names.push_back(backend->makerBox.label);
        }
    }
    return names;
}

wxString RememberedSettingsPath() {
    wxStandardPaths& paths = wxStandardPaths::Get();
    paths.SetFileLayout(wxStandardPaths::FileLayout_XDG);
    return wxFileName(paths.GetUserConfigDir() + "/tagmeter", "tagmeter.conf").GetFullPath();
}

RememberedSettings LoadRememberedSettings(const wxString& path, std::vector<std::string>& problems) {
    RememberedSettings settings;
    if (!wxFileName::Exists(path)) {
        return settings;
    }
    std::string content;
    std::string error;
    if (!ReadSmallFile(path, content, error)) {
        problems.push_back("Settings file " + Narrow(path) + " cannot be read (" + error + "), ignored");
        return settings;
    }
    const int damagedLine = FirstDamagedLine(content);
    bool damaged = damagedLine > 0;
    std::unique_ptr<wxFileConfig> config;
    if (!damaged) {
        CParseLog parseLog;
        wxMemoryInputStream in(content.data(), content.size());
        config = std::make_unique<wxFileConfig>(in, wxConvUTF8);
        damaged = parseLog.Complained();
    }
    if (damaged) {
        problems.push_back("Settings file " + Narrow(path) + " is damaged" +
                           (damagedLine > 0 ? " (line " + std::to_string(damagedLine) + ")" : std::string()) +
                           ", ignored");
        return settings;
    }

    CFieldReader fields(*config, path, problems);
    settings.maker = fields.OneOf(kMaker, RememberedMakers());
    settings.deviceAddress = fields.Number(kDeviceAddress, 0, workflows::kMaxBusAddress);
    settings.pcAddress = fields.Number(kPcAddress, 0, workflows::kMaxBusAddress);
    if (const std::optional<long> continuous = fields.Number(kContinuous, 0, 1)) {
        settings.continuous = *continuous == 1;
    }
    settings.intervalSeconds = fields.Number(kInterval, 0, kMaxSeconds);
    settings.loadTimeSeconds = fields.Number(kLoadTime, 0, kMaxSeconds);
    settings.lowerLimit = fields.Celsius(kLowerLimit);
    settings.upperLimit = fields.Celsius(kUpperLimit);
    const std::optional<long> width = fields.Number(kWindowWidth, kMinWindowWidth, kMaxWindowExtent);
    const std::optional<long> height = fields.Number(kWindowHeight, kMinWindowHeight, kMaxWindowExtent);
    if (width && height) {
        settings.windowSize = wxSize(*width, *height);
    }
    const std::optional<long> x = fields.Number(kWindowX, -kMaxWindowExtent, kMaxWindowExtent);
    const std::optional<long> y = fields.Number(kWindowY, -kMaxWindowExtent, kMaxWindowExtent);
    if (x && y) {
        const wxPoint position(*x, *y);
        if (OnADisplay(position, settings.windowSize.value_or(wxSize(kMinWindowWidth, kMinWindowHeight)))) {
            settings.windowPosition = position;
        } else {
            fields.OutOfRange(kWindowX, wxString::Format("%ld (Y = %ld: on no display)", *x, *y));
        }
    }
    return settings;
}

std::string SaveRememberedSettings(const wxString& path, const RememberedSettings& settings) {
    wxLogNull quiet; // failures are returned, not shown in message boxes
    wxMemoryInputStream empty("", 0);
    wxFileConfig config(empty, wxConvUTF8);
    auto write = [&config](const char* key, const auto& value) {
        if (value) {
            config.Write(key, static_cast<long>(*value));
        }
    };
    if (settings.maker) {
        config.Write(kMaker, wxString(*settings.maker));
    }
    write(kDeviceAddress, settings.deviceAddress);
    write(kPcAddress, settings.pcAddress);
    write(kContinuous, settings.continuous);
    write(kInterval, settings.intervalSeconds);
    write(kLoadTime, settings.loadTimeSeconds);
    for (const auto& [key, limit] :
         {std::pair{kLowerLimit, settings.lowerLimit}, {kUpperLimit, settings.upperLimit}}) {
        if (limit) {
            config.Write(key, wxString(CelsiusText(*limit)));
        }
    }
    if (settings.windowPosition) {
        config.Write(kWindowX, static_cast<long>(settings.windowPosition->x));
        config.Write(kWindowY, static_cast<long>(settings.windowPosition->y));
    }
    if (settings.windowSize) {
        config.Write(kWindowWidth, static_cast<long>(settings.windowSize->x));
        config.Write(kWindowHeight, static_cast<long>(settings.windowSize->y));
    }
    wxStringOutputStream text;
    if (!config.Save(text, wxConvUTF8)) {
        return "the settings could not be put into words";
    }

    const wxFileName file(path);
    if (!file.DirExists() && !wxFileName::Mkdir(file.GetPath(), wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL)) {
        return "its folder " + Narrow(file.GetPath()) + " cannot be made";
    }
    // Replaced whole: a crash or a full disk while writing never leaves half a file.
    return WriteFileBytes(path.utf8_string(), text.GetString().utf8_string());
}
