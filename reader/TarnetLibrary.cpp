#include "TarnetLibrary.h"

#include "LibraryLoader.h"

CTarnetLibrary::CTarnetLibrary() {
    m_module.reset(platform::LoadLibraryBesideProgram(platform::LibraryFiles().tarnet));
    const auto bind = [this](const char* name, auto& entry) { BindEntry(m_module.get(), name, entry); };
    bind("QRD_Open", open);
    bind("QRD_Close", close);
    bind("QRD_getVersion", getVersion);
    bind("QRD_Reset", reset);
    bind("QRD_Inventar", inventar);
    bind("QRD_OnOff_UHF_carrier", onOffUhfCarrier);
    bind("QRD_Trigger", trigger);
    bind("QRD_readBlock", readBlock);
    bind("QRD_writeBlock", writeBlock);
    bind("QRD_TagFunction", tagFunction);
}

void CTarnetLibrary::Unload::operator()(void* module) const {
    platform::UnloadDynamicLibrary(module);
}
