#pragma once
// What Windows' device tree says of a COM port: the instance ids of the port's device node
// and of the nodes above it, nearest first. A port of Windows' Bluetooth enumerator
// ("Standard Serial over Bluetooth link", BTHENUM\{00001101-...}_LOCALMFG&0002\7&2A8C&0&...)
// is left out of the search of every port: opening one takes seconds and fails without its
// paired device. A USB adapter's port is the USB device itself or lies below it. Plain code
// over the ids, so that any device tree can be tried.
#include <string>
#include <string_view>
#include <vector>

#include "platform/PortListing.h"

namespace quillon {

// Whether the id is one of the Bluetooth enumerator's devices (BTHENUM\..., any case).
bool IsBluetoothInstanceId(std::string_view instanceId);

// The port's facts from the ids of its node and the nodes above it (its parent next): a
// Bluetooth port is marked as left out, and takes no USB ids (the Bluetooth radio above it
// may be a USB device); any other port takes the ids and the serial number of the USB
// device it is, or lies below.
void AddDeviceFacts(const std::vector<std::string>& instanceIds, PortDescription& port);

}  // namespace quillon
