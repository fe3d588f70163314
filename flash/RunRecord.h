#pragma once
// The record of one run that a production line keeps: which device, on which port, got
// which image, when, and how it ended. Printed as one JSON object by --json.
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <vector>

#include "flash/UpgradeRun.h"

namespace quillon {

struct RunRecord {
    std::string Outcome;  // "done", "device-refused", ... (OutcomeName); "found" for a query that found the device
    int Status = kExitFailed;
    bool Query = false;  // --identify: no file, no pages
    std::string Message;
    std::vector<std::string> Advice;
    std::string Port;         // empty: none
    std::string PortById;     // the port's stable /dev/serial/by-id/ name; empty: none
    std::string UsbSerial;    // the serial number of the port's USB adapter; empty: unknown
    unsigned Attempt = 1;     // the attempt on the device this run was (--attempts), from 1
    bool Final = true;        // no other attempt on the device follows: this is its result
    std::string BootVersion;  // empty: the device did not answer
    std::string File;         // the file's absolute path
    std::string Sha256;       // of the file's bytes, in lower-case hexadecimal
    double StartedAt = 0;     // seconds since the epoch; 0: not started (a refused file)
    double EndedAt = 0;
    RunFigures Figures;
};

RunRecord RecordOf(const RunResult& result, const std::string& file, const std::string& sha256,
                   const std::string& portById, const std::string& usbSerial = {});

// The record as one line of JSON, with the tool's version and the times in UTC (ISO 8601).
std::string RecordJson(const RunRecord& record);
// The same record as a JSON object (for the station's log).
nlohmann::json RecordObject(const RunRecord& record);

// "2024-05-17T09:41:07.250Z": a time in seconds since the epoch, in UTC, to the millisecond.
std::string UtcTimeText(double secondsSinceEpoch);

}  // namespace quillon
