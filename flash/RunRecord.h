#pragma once
// The record of one run that a production line keeps: which device, on which port, got
// which image, and how it ended. Printed as one JSON object by --json.
#include <string>
#include <vector>

#include "flash/UpgradeRun.h"

namespace quillon {

struct RunRecord {
    int Status = kExitFailed;
    std::string Message;
    std::vector<std::string> Advice;
    std::string Port;         // empty: none
    std::string PortById;     // the port's stable /dev/serial/by-id/ name; empty: none
    std::string BootVersion;  // empty: the device did not answer
    std::string File;
    std::string Sha256;  // of the file's bytes, in lower-case hexadecimal
    RunFigures Figures;
};

RunRecord RecordOf(const RunResult& result, const std::string& file, const std::string& sha256,
                   const std::string& portById);

// The record as one line of JSON (Qt's JSON writer).
std::string RecordJson(const RunRecord& record);

}  // namespace quillon
