// CAEN readers through the CAEN library. Without it the backend finds no reader.
#include "CReader.h"

#include <cstdio>

int32_t CReader::OpenCaen(int port) {
    std::snprintf(m_caenPortText, sizeof(m_caenPortText), "COM%d:115200:N:8:1", port);
    return -1;
}

void CReader::CloseCaen() {}

bool CReader::ScanComCaen(int) {
    ClearConnection();
    return false;
}

void CReader::DisconnectCaen() {}

void CReader::ResetReaderCaen() {}

bool CReader::RfOnCaen() {
    return false;
}

bool CReader::InventoryCaen(char*) {
    return false;
}

bool CReader::ReadTidCaen(char*) {
    return false;
}

bool CReader::ReadBankPieceCaen(int32_t*, int, int, int) {
    return false;
}

bool CReader::WriteBankCaen(int, int, int) {
    return false;
}
