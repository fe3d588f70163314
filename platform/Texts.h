#pragma once
// Every text of the system that a user sees, grouped by who shows it: the logic and the
// window; the command line; the serial port's failures. Defined here once; the logic, the
// front ends and the tests all use these names, never copies of the strings. The load
// check's texts are the page model's own (image/ImageTexts.h), below these.
#include <string_view>

namespace quillon::text {

// ---- The logic and the window -------------------------------------------------------

// The status line.
inline constexpr std::string_view kComPortDetected = "COM port detected";
inline constexpr std::string_view kNoComportFound = "No Comport found";
inline constexpr std::string_view kTrying = "Trying : ";  // followed by the port name
inline constexpr std::string_view kActive = ": Active";   // after the port name
inline constexpr std::string_view kNoResponse = "No Response from COMPORT";
inline constexpr std::string_view kProgramComplete = "Program Complete";
inline constexpr std::string_view kErrorInFilename = "Error in Filename";
inline constexpr std::string_view kNoFileOfThisName = "No file of this name";
// A transfer that ended before the device took the image, with the page sent last in
// place of "{page}" and the image's pages in place of "{pages}". The device did not take
// the page within the page time-out and said nothing, said something the tool does not
// understand, or gave the error reply; or the port failed.
inline constexpr std::string_view kPagePlace = "{page}";
inline constexpr std::string_view kPagesPlace = "{pages}";
inline constexpr std::string_view kNoAnswerToPage = "No answer to page {page} of {pages}";
inline constexpr std::string_view kUnknownReplyToPage = "Unknown reply to page {page} of {pages}";
inline constexpr std::string_view kPageRefused = "Page {page} of {pages} refused by the device";
inline constexpr std::string_view kPortFailedAtPage = "Port failed at page {page} of {pages}";
// The device took every page and the finish command, but said of some pages that it did
// not program them: how many in place of "{count}".
inline constexpr std::string_view kCountPlace = "{count}";
inline constexpr std::string_view kPagesNotProgrammed = "{count} of {pages} pages NOT programmed";

// The captions of the three pictures.
inline constexpr std::string_view kRunningPicture = "RUNNING";
inline constexpr std::string_view kDonePicture = "DONE/NEW";
inline constexpr std::string_view kErrorPicture = "ERROR";

// Message boxes: their title, and the one message of the window's own.
inline constexpr std::string_view kMessageBoxTitle = "Quillon Tool";
inline constexpr std::string_view kNoFileSelected = "No file selected";

// The window's fixed texts.
inline constexpr std::string_view kWindowCaption = "Quillon Tool D200";
inline constexpr std::string_view kUpgradeCaption = "UPGRADE";
inline constexpr std::string_view kDefaultHexFileName = "Tormelin_Disp.hex";
inline constexpr std::string_view kBootSoftwareCaption = "Boot SW:";
inline constexpr std::string_view kVersionPrefix = " V";  // before the boot software's version
inline constexpr std::string_view kProgramCaption = "Program ";
inline constexpr std::string_view kStatusCaption = "Status";
inline constexpr std::string_view kLegendRunning = "Running";
inline constexpr std::string_view kLegendError = "Error";
inline constexpr std::string_view kLegendFinished = "Finished";
inline constexpr std::string_view kBrowseCaption = "Browse";
inline constexpr std::string_view kHexFileFilter = "hex file (*.hex)";  // the file dialog's one filter

// Diagnostic labels, outside the visible window.
inline constexpr std::string_view kProgrammingFlash = "Programming flash";
inline constexpr std::string_view kErrorDetected = "Error detected !!";
inline constexpr std::string_view kProgramFlash = "Program flash";
inline constexpr std::string_view kNotProgrammed = "NOT programmed";
inline constexpr std::string_view kReceived = "Received: ";  // before the identity reply
inline constexpr std::string_view kResendReason = "Err: ";   // before the reply that asked for a resend
inline constexpr std::string_view kResendLabel = "Rec: ";

// ---- The command line ----------------------------------------------------------------

// The outcome words quillon-flash prints last.
inline constexpr std::string_view kOutcomeDone = "DONE";
inline constexpr std::string_view kOutcomeError = "ERROR";

// ---- The serial port's failures -------------------------------------------------------

// The first words of a serial port failure's message (PortError).
inline constexpr std::string_view kPortOpenFailed = "Unable to open com port";
inline constexpr std::string_view kPortWriteFailed = "WriteFile function failed";
inline constexpr std::string_view kPortInputCountFailed = "ClearCommError function failed";
inline constexpr std::string_view kPortReadFailed = "ReadFile function failed";
inline constexpr std::string_view kPortSettingsFailed = "SetCommState function failed";
inline constexpr std::string_view kPortListFailed = "Registry error";

// What the serial port adds to the system's reason for the user to act on (the hint of
// PortError): a port lost under the tool, on every system; on Windows, whose reasons say
// only "file", a name that no port has and a device that is no serial port.
inline constexpr std::string_view kPortLost = " - the port has been closed; check that the device is still connected";
inline constexpr std::string_view kNoPortOfThisName =
    " - there is no port of this name: check the name, that the USB serial adapter is plugged in, and that its "
    "driver is installed (Device Manager lists the ports under \"Ports (COM & LPT)\")";
inline constexpr std::string_view kIsNoSerialPort = " is no serial port";  // after " - " and the port's name

// What the window adds to a port that refused to open (PortRefusal): another program holds
// it, named when the system shows which ("minicom (pid 4711)"), or this user may not use it.
// Where the system cannot show which programs hold a port (Windows), the first without them.
inline constexpr std::string_view kPortHeldBy = " - the port is held by another program: ";  // then the programs
inline constexpr std::string_view kPortHeldByUnseen =
    " - the port is held by another program (perhaps of another user)";
inline constexpr std::string_view kCloseItFirst = "; close it first";
inline constexpr std::string_view kPortNotPermitted =
    " - this user may not be allowed to use serial ports (usually granted by membership of the dialout group)";

// What a port on another machine (tcp://, rfc2217://) says after those first words:
// "cannot connect to 127.0.0.1:4000: connection refused".
inline constexpr std::string_view kCannotConnect = "cannot connect to ";  // HOST:PORT, ": ", why
inline constexpr std::string_view kConnectionRefused = "connection refused";
inline constexpr std::string_view kHostNotFound = "host not found";
inline constexpr std::string_view kNoAnswerWithin = "no answer within ";  // the time-out, as "5 s"
// HOST:PORT, then one of these.
inline constexpr std::string_view kComPortControlRefused =
    " does not offer the serial-port control option (RFC 2217): serve the port with telnet(rfc2217), or name it "
    "tcp:// to use the server's line settings";
inline constexpr std::string_view kComPortControlUnanswered =
    " took the connection but did not answer the offer of the serial-port control option (RFC 2217) within ";
inline constexpr std::string_view kConnectionClosed = " closed the connection";

}  // namespace quillon::text
