// The system's texts as the user reads them, pinned word for word: the other tests use
// the named texts, so a changed wording is caught here, once.
#include <gtest/gtest.h>

#include <string_view>

#include "image/ImageTexts.h"
#include "platform/PortError.h"
#include "platform/Texts.h"

namespace quillon::test {
namespace {

// Compares each named text, taken as the constant itself, with a literal written out a second time
// in a table, and one loop walks all the rows. Nothing is formatted on the way, so templates are
// compared with their {page} and {pages} marks still unfilled. The loop sees just the table's
// rows: a new text is checked once it has a row here, and a deliberate rewording must be made both
// in the constant and in its row.
TEST(Texts, EveryTextReadsExactlyAsTheUserKnowsIt)
{
    // Both columns are views, so == compares length and characters, not addresses as it would for
    // two char pointers. Spaces at the ends therefore count: "Trying : " has 9 characters, and
    // losing the last one fails its row.
    const struct {
        std::string_view named;
        std::string_view expected;
    } cases[] = {
        {text::kComPortDetected, "COM port detected"},
        {text::kNoComportFound, "No Comport found"},
        {text::kTrying, "Trying : "},
        {text::kActive, ": Active"},
        {text::kNoResponse, "No Response from COMPORT"},
        {text::kProgramComplete, "Program Complete"},
        {text::kErrorInFilename, "Error in Filename"},
        {text::kNoFileOfThisName, "No file of this name"},
        {text::kInvalidHexFile, "Invalid HEX file: "},
        {text::kNoAnswerToPage, "No answer to page {page} of {pages}"},
        {text::kUnknownReplyToPage, "Unknown reply to page {page} of {pages}"},
        {text::kPageRefused, "Page {page} of {pages} refused by the device"},
        {text::kPortFailedAtPage, "Port failed at page {page} of {pages}"},
        {text::kNoFileSelected, "No file selected"},
        {text::kWindowCaption, "Quillon Tool D200"},
        {text::kUpgradeCaption, "UPGRADE"},
        {text::kDefaultHexFileName, "Tormelin_Disp.hex"},
        {text::kBootSoftwareCaption, "Boot SW:"},
        {text::kVersionPrefix, " V"},
        {text::kProgramCaption, "Program "},
        {text::kStatusCaption, "Status"},
        {text::kLegendRunning, "Running"},
        {text::kLegendError, "Error"},
        {text::kLegendFinished, "Finished"},
        {text::kBrowseCaption, "Browse"},
        {text::kHexFileFilter, "hex file (*.hex)"},
        {text::kRunningPicture, "RUNNING"},
        {text::kDonePicture, "DONE/NEW"},
        {text::kErrorPicture, "ERROR"},
        {text::kOutcomeDone, "DONE"},
        {text::kOutcomeError, "ERROR"},
        {text::kProgrammingFlash, "Programming flash"},
        {text::kErrorDetected, "Error detected !!"},
        {text::kProgramFlash, "Program flash"},
        {text::kNotProgrammed, "NOT programmed"},
        {text::kReceived, "Received: "},
        {text::kResendReason, "Err: "},
        {text::kResendLabel, "Rec: "},
        // The port's failures, as the error box shows them first.
        {text::kPortOpenFailed, "Unable to open com port"},
        {text::kPortWriteFailed, "WriteFile function failed"},
        {text::kPortInputCountFailed, "ClearCommError function failed"},
        {text::kPortReadFailed, "ReadFile function failed"},
        {text::kPortSettingsFailed, "SetCommState function failed"},
        {text::kPortListFailed, "Registry error"},
    };
    // EXPECT_EQ lets the loop go on after a mismatch, so one run reports every changed text. A
    // failure shows the two texts but not the constant's name; find the row by its expected text,
    // bearing in mind that "ERROR" stands in two rows.
    for (const auto& c : cases) EXPECT_EQ(c.named, c.expected);
}

}  // namespace
}  // namespace quillon::test
