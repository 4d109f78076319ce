#include "SaveDialog.h"

#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/msgdlg.h>

#include "ConsoleSink.h"
#include "Cp1252.h"
#include "FileBytes.h"

namespace {

// GTK gives the chosen path only once its dialog has been on screen; a dialog answered without showing it
// (as modal-dialog hooks do) still knows the folder and name it was given.
wxString ChosenPath(const wxFileDialog& dialog) {
    const wxString path = dialog.GetPath();
    return path.empty() ? wxFileName(dialog.GetDirectory(), dialog.GetFilename()).GetFullPath() : path;
}

} // namespace

std::string ChooseFileToOpen(wxWindow* parent, const char* title, const char* wildcard) {
    wxFileDialog dialog(parent, cp1252::ToWx(title), wxEmptyString, wxEmptyString, cp1252::ToWx(wildcard),
                        wxFD_OPEN | wxFD_FILE_MUST_EXIST);
    if (dialog.ShowModal() != wxID_OK) {
        return {};
    }
    return ChosenPath(dialog).utf8_string();
}

bool SaveThroughDialog(wxWindow* parent, const char* title, const char* defaultName, const char* wildcard,
                       const std::string& content, CConsoleSink& console) {
    wxFileDialog dialog(parent, cp1252::ToWx(title), wxEmptyString, cp1252::ToWx(defaultName),
                        cp1252::ToWx(wildcard), wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
    if (dialog.ShowModal() != wxID_OK) {
        return false;
    }
    const wxString path = ChosenPath(dialog);
    const std::string error = WriteFileBytes(path.utf8_string(), content);
    if (error.empty()) {
        return true;
    }
    const std::string line = cp1252::FromWx(path) + " could not be written: " + error;
    console.AddText(line + "\n");
    wxMessageBox(cp1252::ToWx(line), cp1252::ToWx(title), wxOK | wxICON_ERROR, parent);
    return false;
}
