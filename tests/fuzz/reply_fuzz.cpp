// libFuzzer target: the reply receiver (TForm1::ComPort1RxChar) on the fake serial port,
// fed a byte stream cut into pieces, each piece one arrival and so one receive event
// (StreamPieces.h; its flag: a probe waits for its answer from the start). Only the
// receive event runs: the timers are stopped, so an act cannot lead on to a load or a
// closed port.
//
// With the flag set, the probe command has just been written, so an echo of it is
// awaited at the start of the first line.
//
// After every event: the collected count is one that can still be acted on, or that of a
// line too long to be a reply held open (and bounded) until its carriage return; nothing
// more stays collected once the event has read a carriage return; the reply line holds
// its NUL (an index past ReplyLine is caught by libstdc++'s checks, which the fuzz build
// turns on). An event acts on one reply at most, and only on characters it
// read itself: a CR or LF that arrives later never acts on the same reply again; and
// what it did is what the first character of the reply asks for. Nothing is thrown.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "app/TForm1.h"
#include "link/Protocol.h"
#include "tests/fuzz/StreamPieces.h"
#include "tests/support/FakePlatform.h"

namespace {

using namespace quillon;

// What one act leaves behind, by the first character of the reply (see ReplyReceiver.cpp).
// The markers are cleared before each event, so each tells of an act in that event.
struct Marks {
    bool Ready;         // DeviceReady: every reply but ":"
    bool Error;         // Label3 text: ":"
    bool Identity;      // SkipNextTick: "<"
    bool Resend;        // ResendPage: a reply not understood
    std::string Flash;  // Label7 text: ".", "A", "N"
};

Marks Read(const TForm1& form)
{
    return {form.State.DeviceReady, !form.Label3.Text().empty(), form.State.SkipNextTick, form.State.ResendPage,
            form.Label7.Text()};
}

void Clear(TForm1& form)
{
    form.State.DeviceReady = false;
    form.State.SkipNextTick = false;
    form.State.ResendPage = false;
    form.Label3.SetText("");
    form.Label7.SetText("");
}

// The marks exactly one act on a reply starting with `first` leaves.
bool OneActOn(char first, const Marks& m)
{
    switch (first) {
    case protocol::kReplyError:
        return !m.Ready && m.Error && !m.Identity && !m.Resend && m.Flash.empty();
    case protocol::kReplyIdentity:
        return m.Ready && !m.Error && m.Identity && !m.Resend && m.Flash.empty();
    case protocol::kReplyPageWritten:
        return m.Ready && !m.Error && !m.Identity && !m.Resend && m.Flash == text::kProgrammingFlash;
    case protocol::kReplyProgramFlash:
        return m.Ready && !m.Error && !m.Identity && !m.Resend && m.Flash == text::kProgramFlash;
    case protocol::kReplyNotProgrammed:
        return m.Ready && !m.Error && !m.Identity && !m.Resend && m.Flash == text::kNotProgrammed;
    case protocol::kReplyReady:
        return m.Ready && !m.Error && !m.Identity && !m.Resend && m.Flash.empty();
    default:
        return m.Ready && !m.Error && !m.Identity && m.Resend && m.Flash.empty();
    }
}

bool NoAct(const Marks& m)
{
    return !m.Ready && !m.Error && !m.Identity && !m.Resend && m.Flash.empty();
}

// Whether the read holds a character of a reply (anything but CR and LF).
bool AddsCharacters(std::string_view read)
{
    return read.find_first_not_of("\r\n") != std::string_view::npos;
}

// The characters of a reply (anything but LF) behind the read's last CR: all that a read
// with a CR may leave collected, since every line its CRs end is acted on or dropped.
std::size_t CharactersAfterLastLineEnd(std::string_view read)
{
    const std::string_view tail = read.substr(read.rfind(protocol::kReplyEnd) + 1);
    return static_cast<std::size_t>(
        std::count_if(tail.begin(), tail.end(), [](char c) { return c != protocol::kLineFeed; }));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const fuzz::StreamInput input = fuzz::CutStream(data, size);

    test::FakePlatform platform;
    test::FakeDevice& device = platform.Ports.Add("COM1");
    TForm1 form(platform);
    for (Timer* timer : {form.Timer1.get(), form.Timer2.get(), form.Timer4.get()}) {
        timer->OnTimer = nullptr;
        timer->SetEnabled(false);
    }
    form.ComPort1->SetPort("COM1");
    form.ComPort1->Open();
    form.State.ProbeArmed = input.Flag;
    if (input.Flag) {
        form.State.ReplySession = form.ComPort1->Session();
        ExpectEcho(form.State, protocol::kProbeCommand);
    }

    std::size_t delivered = 0;  // stream bytes that have arrived
    std::size_t consumed = 0;   // stream bytes the receiver has read
    form.ComPort1->OnRxChar = [&] {
        Clear(form);
        const std::size_t from = consumed;
        form.Dispatch(&TForm1::ComPort1RxChar);
        consumed = delivered - form.ComPort1->InputCount();
        const std::string_view read = input.Stream.substr(from, consumed - from);
        const UpgradeState& s = form.State;

        // Acted on at 9; above it, only an open line of noise, and bounded.
        if (s.ReplyLength == protocol::kIdentityReplyLength) __builtin_trap();
        if (s.ReplyLength > protocol::kIdentityReplyLength && !s.ReplyLineOpen) __builtin_trap();
        if (s.ReplyLength > kReplyLineSize) __builtin_trap();
        if (s.EchoMatched > s.PendingEcho.size()) __builtin_trap();
        // A carriage return ends a line: acted on, or dropped, never merged with the next.
        if (read.find(protocol::kReplyEnd) != std::string_view::npos &&
            s.ReplyLength > CharactersAfterLastLineEnd(read))
            __builtin_trap();
        if (std::find(s.ReplyLine.begin(), s.ReplyLine.end(), 0) == s.ReplyLine.end()) __builtin_trap();

        const Marks marks = Read(form);
        if (NoAct(marks)) return;
        // An act: on characters this event read, on one reply, as its first character says.
        if (!AddsCharacters(read)) __builtin_trap();
        if (!OneActOn(static_cast<char>(s.ReplyLine[0]), marks)) __builtin_trap();
    };

    for (const std::string_view piece : input.Pieces) {
        delivered += piece.size();
        device.Send(std::string(piece));
        platform.Clock.AdvanceBy(1);
    }
    if (!platform.Exceptions.empty()) __builtin_trap();
    return 0;
}
