// Saving a text the user keeps, and choosing a file to open: a file dialog asks where, the bytes are written
// as they are, and a failure is said in a message box and in the console.
#pragma once

#include <string>

class wxWindow;
class CConsoleSink;

// Returns whether the file was written; false when it could not be or the user cancelled. `title`,
// `defaultName` and `wildcard` are 8-bit texts.
// The file the user chose to open, or an empty text when the user cancelled. 8-bit texts.
std::string ChooseFileToOpen(wxWindow* parent, const char* title, const char* wildcard);

bool SaveThroughDialog(wxWindow* parent, const char* title, const char* defaultName, const char* wildcard,
                       const std::string& content, CConsoleSink& console);
