#pragma once
// The state through which all handlers of one upgrade cooperate: one handler sets a
// flag, a later tick of another handler tests and clears it. One object per window,
// never global, so tests and side-by-side upgrades each have their own.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace quillon {

// Codes of PendingStep: the action of the sequencer's next tick.
enum StepCode : std::uint8_t {
    StepNone = 0,
    StepDetect = 1,
    StepConnect = 2,
    StepPrepare = 3,
    StepLoad = 4,
    StepFinish = 5,
};

inline constexpr std::size_t kReplyLineSize = 100;
inline constexpr std::size_t kPageDataSize = 256;
inline constexpr std::size_t kPageHeaderSize = 4;  // reserved positions before the data
inline constexpr std::size_t kPageBufferSize = kPageHeaderSize + kPageDataSize;
inline constexpr std::size_t kPageTextSize = 2 * kPageHeaderSize + 2 * kPageDataSize;  // 520
// A record carries at most 255 data bytes; at least one of them fits the page it completes.
inline constexpr std::size_t kCarryBufferSize = 254;

struct UpgradeState {
    // Port discovery. Every listed port is kept and probed, however many there are.
    std::vector<std::string> PortNames;
    std::uint32_t PortCount = 0;
    std::uint32_t PortIndex = 0;
    bool ProbeArmed = false;

    // Device replies.
    std::array<std::uint8_t, kReplyLineSize> ReplyLine{};
    std::uint32_t ReplyLength = 0;
    // The port session (SerialPort::Session) in which ReplyLine was collected: characters
    // from an earlier opening or another port never open a reply of this one.
    std::uint64_t ReplySession = 0;
    bool DeviceReady = false;
    bool SkipNextTick = false;
    bool ResendPage = false;

    // Loaded image: the whole HEX file as read, and positions into it.
    std::vector<std::uint8_t> ImageStorage;
    const std::uint8_t* ImageStart = nullptr;
    const std::uint8_t* ImageEnd = nullptr;
    const std::uint8_t* ReadPointer = nullptr;
    bool FileNameError = false;
    bool FileMissing = false;
    bool FileInvalid = false;      // the image was refused by the load-time check
    std::string InvalidFileText;   // the status text for a refused image, "Invalid HEX file..."
    bool TransferActive = false;

    // Page assembly.
    std::array<std::uint8_t, kPageBufferSize> PageBuffer{};
    std::uint16_t PageFill = kPageHeaderSize;
    std::array<std::uint8_t, kCarryBufferSize> CarryBuffer{};
    std::uint16_t CarryCount = 0;
    std::uint16_t PageNumber = 0;
    std::uint32_t ExtendedAddress = 0;
    bool EndOfImage = false;
    bool ChecksumError = false;
    std::array<char, kPageTextSize> PageText{};
    // False when the end-of-file record found nothing left to send (the previous page
    // ended exactly with the last data byte): PageText then holds no new page.
    bool PageHoldsData = false;
    // The page address (AddressHigh, AddressLow) of the page completed last.
    std::uint16_t LastPageAddress = 0;
    // Lines taken from the image so far; the number of the line read last.
    std::uint32_t LinesRead = 0;

    // Sequencing.
    std::uint8_t PendingStep = StepNone;
};

}  // namespace quillon
