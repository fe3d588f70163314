/*
 * Builds the kept record from a run's result and from the file and adapter details the caller
 * supplies, deriving the outcome word and whether the attempt was final.
 */
#include "flash/RunRecord.h"

namespace quillon {

RunRecord RecordOf(const RunResult& result, const std::string& file, const std::string& sha256,
                   const std::string& portById, const std::string& usbSerial)
{
    RunRecord record;
    record.Status = result.Status;
    record.Query = result.ProbeOnly;
    // A successful query sent no image, so it is "found"; a failed one gets the same outcome words
    // as an upgrade.
    record.Outcome = result.ProbeOnly && result.Status == kExitDone
                         ? "found"
                         : std::string(OutcomeName(result.Status, result.Ending));
    record.Message = result.Message;
    record.Advice = result.Advice;
    record.Port = result.Port;
    record.PortById = portById;
    record.UsbSerial = usbSerial;
    record.Attempt = result.Attempt;
    record.Final = !result.TriedAgain;
    record.BootVersion = result.BootVersion;
    record.File = file;
    record.Sha256 = sha256;
    record.StartedAt = result.StartedAt;
    record.EndedAt = result.EndedAt;
    record.Figures = result.Figures;
    return record;
}

}  // namespace quillon
