// The loader: reads the HEX file named in the file-name field into memory and starts
// the transfer.
#include "app/TForm1.h"
#include "image/HexLoader.h"
#include "image/PageAssembler.h"

namespace quillon {

bool TForm1::EndRunOnFileError(const HexFileLoad& load)
{
    UpgradeState& s = State;
    switch (load.Result) {
    case HexFileLoad::Outcome::BadName:
        // The sequencer sees the flag as soon as this returns and finishes in the same tick.
        s.FileNameError = true;
        s.PendingStep = StepFinish;
        return true;
    case HexFileLoad::Outcome::Missing:
        s.FileMissing = true;
        s.PendingStep = StepFinish;
        ArmSequencer();
        return true;
    case HexFileLoad::Outcome::Invalid:
        s.FileInvalid = true;
        s.InvalidFileText = load.Check.Refusal;
        s.InvalidFileBrief = load.Check.Brief;
        s.PendingStep = StepFinish;
        ArmSequencer();
        return true;
    case HexFileLoad::Outcome::Loaded:
        break;
    }
    return false;
}

std::shared_ptr<const HexFileLoad> TForm1::LoadImage() const
{
    if (GivenImage) return GivenImage;
    return std::make_shared<const HexFileLoad>(LoadHexFile(Edit1.Text()));
}

void TForm1::Button1Click()
{
    UpgradeState& s = State;
    // The image checked before the prepare command; read now only when there was none
    // (a load clicked outside a run).
    const std::shared_ptr<const HexFileLoad> load = checkedImage_ ? checkedImage_ : LoadImage();
    checkedImage_.reset();
    if (EndRunOnFileError(*load)) return;

    s.ImageStorage = load->Bytes;
    s.ImageStart = s.ImageStorage.data();
    s.ImageEnd = s.ImageStart + s.ImageStorage.size();
    // A new image starts a fresh page sequence, whatever the previous one left behind.
    StartPageSequence(s);
    // A resend asked for during an earlier transfer would send that transfer's last
    // page (or, before any page, 520 NUL characters) as this image's first.
    s.ResendPage = false;
    s.ImagePages = load->Check.Pages;
    s.PagesSent = 0;

    s.TransferActive = true;
    if (!ComPort1->Connected()) ComPort1->Open();
    s.DeviceReady = true;
    PaceNow();
}

}  // namespace quillon
