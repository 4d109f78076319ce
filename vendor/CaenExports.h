// The entry points the CAEN library file exports, declared with the types the application's call layer calls
// them by: a library that includes this and defines one with another type does not compile.
#pragma once

#include <type_traits>

#include "CaenInterface.h"

extern "C" {
std::remove_pointer_t<caen::ConnectFn> CaenReader_Connect;
std::remove_pointer_t<caen::SetupFn> CaenReader_Setup;
std::remove_pointer_t<caen::DisconnectFn> CaenReader_Disconnect;
std::remove_pointer_t<caen::ModelAndSerialFn> CaenReader_ModelAndSerial;
std::remove_pointer_t<caen::PowerOnFn> CaenReader_PowerOn;
std::remove_pointer_t<caen::InventoryFn> CaenReader_Inventory;
std::remove_pointer_t<caen::ReadFn> CaenReader_Read;
std::remove_pointer_t<caen::WriteFn> CaenReader_Write;
}
