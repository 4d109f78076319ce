// How the Linux test drivers run Windows programs under Wine: one prefix for the driver's whole run, COM
// ports mapped to simulators' pseudo-terminals, and programs run to their end with their output as lines.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace winetest {

using namespace std::chrono_literals;

// The environment variable's value, or "" when it is not set.
std::string Setting(const char* name);

struct ProgramRun {
    int status = -1; // exit status, or -1 when the program did not end by itself
    std::vector<std::string> lines;

    // The value of the first "key value" line with this key; "<none>" when there is none.
    std::string Value(const std::string& key) const;
    std::vector<std::string> Values(const std::string& key) const;
    std::string Text() const;
};

// Runs `command` in `folder` (the current one when empty), calling `onLine` for each line it prints on
// standard output or standard error (CR LF or LF ended, without them); ends it after `limit`.
ProgramRun RunProgram(const std::vector<std::string>& command, const std::string& folder,
                      const std::function<void(const std::string&)>& onLine = {},
                      std::chrono::seconds limit = 60s);

// A Wine prefix in `folder`, made afresh by Make(). Make() sets WINEPREFIX and Wine's quiet settings for this
// process and its children.
class WinePrefix {
public:
    WinePrefix(std::string wine, std::string folder) : m_wine(std::move(wine)), m_folder(std::move(folder)) {}

    // "" when the prefix is ready, else what went wrong.
    std::string Make();
    // COMn is `device` from now on: the registry entry, then a server that reads it and stays for the whole
    // run (a server that shuts down once a program has ended can reset a program that starts meanwhile).
    std::string MapPort(int com, const std::string& device);
    void StopServer() const;

    // Runs a Windows program (`command[0]`, with its arguments) under Wine in `folder`.
    ProgramRun Run(const std::vector<std::string>& command, const std::string& folder,
                   const std::function<void(const std::string&)>& onLine = {},
                   std::chrono::seconds limit = 60s) const;

    const std::string& Wine() const { return m_wine; }
    const std::string& Folder() const { return m_folder; }
    std::string Server() const;

private:
    std::string m_wine;
    std::string m_folder;
};

} // namespace winetest
