#include "wxFlatNotebook.h"

wxFlatNotebook::wxFlatNotebook(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size,
                               long style, const wxString& name)
    // The flat-notebook bits overlap wxNotebook's own; keep tabs on top, drawn natively.
    : wxNotebook(parent, id, pos, size, wxNB_TOP, name), m_flatStyle(style) {}
