// FEIG readers through the FEIG libraries. Without them the backend finds no reader.
#include "CReader.h"

bool CReader::ScanComFeig(int) {
    ClearConnection();
    return false;
}

bool CReader::ScanUsbFeig(int) {
    m_feusbDevice = 0;
    ClearConnection();
    return false;
}

void CReader::DisconnectFeig() {}

void CReader::ResetReaderFeig() {}

void CReader::SetAnticollisionFeig(bool) {}

void CReader::ResetConfigEepromFeig() {}

bool CReader::FeigLibraryVersion(int, char*, size_t) {
    return false;
}

bool CReader::TriggerOnFeig(bool) {
    return false;
}

bool CReader::TriggerOffFeig() {
    return false;
}

bool CReader::InventoryFeig(char*) {
    return false;
}

bool CReader::ReadTidFeig(char*) {
    return false;
}

bool CReader::ReadBankPieceFeig(int32_t*, int, int, int) {
    return false;
}

bool CReader::WriteBankFeig(int, int, int) {
    return false;
}

void CReader::LogFeigProtocol() {}
