// The loader: reads the HEX file named in the file-name field into memory.
#include "image/HexLoader.h"

#include <filesystem>
#include <fstream>

#include "app/Main.h"

namespace quillon {

namespace {

constexpr std::string_view kHexSuffix = ".hex";

// The whole file, or false when it cannot be opened or read.
bool ReadWholeFile(const std::string& name, std::vector<std::uint8_t>& bytes)
{
    std::error_code error;
    if (!std::filesystem::is_regular_file(name, error)) return false;
    std::ifstream file(name, std::ios::binary);
    if (!file) return false;
    file.seekg(0, std::ios::end);
    const std::streamoff size = file.tellg();
    if (size < 0) return false;
    file.seekg(0, std::ios::beg);
    bytes.resize(static_cast<std::size_t>(size));
    file.read(reinterpret_cast<char*>(bytes.data()), size);
    if (file.bad()) return false;
    bytes.resize(static_cast<std::size_t>(file.gcount()));
    return true;
}

}  // namespace

bool HexFileNameAccepted(const std::string& name)
{
    return name.size() >= kHexSuffix.size() && name.ends_with(kHexSuffix);
}

HexFileLoad LoadHexFile(const std::string& name)
{
    HexFileLoad load;
    if (!HexFileNameAccepted(name)) {
        load.Result = HexFileLoad::Outcome::BadName;
        return load;
    }
    if (!ReadWholeFile(name, load.Bytes)) {
        load.Result = HexFileLoad::Outcome::Missing;
        load.Bytes.clear();
        return load;
    }
    load.Check = CheckImage(load.Bytes.data(), load.Bytes.data() + load.Bytes.size());
    load.Result = load.Check.Accepted ? HexFileLoad::Outcome::Loaded : HexFileLoad::Outcome::Invalid;
    return load;
}

void TForm1::Button1Click()
{
    UpgradeState& s = State;
    HexFileLoad load = LoadHexFile(Edit1.Text());
    switch (load.Result) {
    case HexFileLoad::Outcome::BadName:
        // StepLoad sees the flag as soon as this returns and finishes in the same tick.
        s.FileNameError = true;
        s.PendingStep = StepFinish;
        return;
    case HexFileLoad::Outcome::Missing:
        s.FileMissing = true;
        s.PendingStep = StepFinish;
        Timer1->SetEnabled(true);
        return;
    case HexFileLoad::Outcome::Invalid:
        s.FileInvalid = true;
        s.InvalidFileText = load.Check.Refusal;
        s.PendingStep = StepFinish;
        Timer1->SetEnabled(true);
        return;
    case HexFileLoad::Outcome::Loaded:
        break;
    }

    s.ImageStorage = std::move(load.Bytes);
    s.ImageStart = s.ImageStorage.data();
    s.ImageEnd = s.ImageStart + s.ImageStorage.size();
    s.ReadPointer = s.ImageStart;
    s.LinesRead = 0;
    // A new image starts a fresh page sequence, whatever the previous one left behind.
    s.PageFill = static_cast<std::uint16_t>(kPageHeaderSize);
    s.CarryCount = 0;
    s.PageNumber = 0;
    s.ExtendedAddress = 0;
    s.EndOfImage = false;
    s.ChecksumError = false;
    // A resend asked for during an earlier transfer would send that transfer's last
    // page (or, before any page, 520 NUL characters) as this image's first.
    s.ResendPage = false;

    s.TransferActive = true;
    if (!ComPort1->Connected()) ComPort1->Open();
    s.DeviceReady = true;
}

}  // namespace quillon
