#pragma once
// The machine's serial ports as Windows knows them: the names in the registry's list of
// serial ports, HKLM\HARDWARE\DEVICEMAP\SERIALCOMM (every port driver enters its COM name
// there while the port exists; the list Windows programs read), each with what SetupAPI
// knows of it where it is a USB adapter: vendor and product id, serial number,
// manufacturer and description; a Bluetooth serial port is marked as one the search of
// every port leaves out (platform/win32/PortDevice.h). Under Wine SetupAPI lists no
// ports: the names then come without facts.
#include <windows.h>

#include <string>
#include <vector>

#include "platform/PortListing.h"

namespace quillon {

// Every port, in probing order (USB adapters first, each group in natural order: COM2
// before COM10), those the search leaves out among them. Throws PortError(PortOperation::List, ...) when the registry
// cannot be read.
std::vector<PortDescription> MachineSerialPorts();

// The names listed under a key laid out as SERIALCOMM (each value's data a port's name),
// in the registry's order. None when the key does not exist: Windows makes it with the
// first port. Throws PortError(PortOperation::List, ...) when it cannot be read.
std::vector<std::string> ListedPortNames(HKEY root, const std::wstring& path);

// What SetupAPI knows of the ports present, each under its COM name; nothing when it
// knows none.
std::vector<PortDescription> SetupApiPorts();

}  // namespace quillon
