// What a command-line program gets from the system: its arguments and its standard streams.
#pragma once

#include <string>
#include <vector>

namespace platform {

// The program's arguments after its name, as UTF-8 texts. Windows: taken from the wide command line, since
// the narrow argv holds them in the ANSI code page, where a name with other characters is lost.
std::vector<std::string> ProgramArguments(int argc, char** argv);

// Makes standard output and error pass the bytes as written (Windows: binary mode, so that LF stays LF and a
// CR LF of a text is not doubled; a console shows UTF-8).
void PrepareStandardStreams();

// True when standard error is a terminal (Windows: a console).
bool StandardErrorIsTerminal();

} // namespace platform
