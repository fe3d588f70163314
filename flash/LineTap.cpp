/*
 * Relays a serial line between the logic and the real port, and reports what crosses it to the
 * trace and to the callbacks. Opening, writing and reading go straight down to the wrapped port,
 * while its events come back up through handlers set in the constructor. Bytes read also gather in
 * reply_ until a carriage return completes a line. Opening, closing or losing the port empties
 * reply_, so that half a line from one connection does not run into the first reply of the next.
 */
#include "flash/LineTap.h"

#include "link/Protocol.h"

namespace quillon {

namespace {
// A line without its carriage return is kept no longer than this: enough to show it.
constexpr std::size_t kLongestReply = 100;
}  // namespace

LineTap::LineTap(std::unique_ptr<SerialPort> line) : line_(std::move(line))
{
    line_->OnRxChar = [this] { RaiseRxChar(); };
    line_->OnLost = [this](const PortError& failure) {
        reply_.clear();
        if (Trace) Trace->Event(opened_, std::string("lost: ") + failure.what());
        ReportLost(failure);
    };
    line_->OnNote = [this](const std::string& note) {
        if (Trace) Trace->Event(opened_, note);
        if (Noted) Noted(note);
    };
}

LineTap::~LineTap()
{
    // The handlers capture this, and line_ is destroyed after reply_ and opened_, which they use:
    // an event raised while the port goes down must find no handler.
    line_->OnRxChar = nullptr;
    line_->OnLost = nullptr;
    line_->OnNote = nullptr;
}

void LineTap::OpenDevice(const std::string& name, unsigned baudRate)
{
    line_->SetPort(name);
    line_->SetBaudRate(baudRate);
    try {
        line_->Open();
    } catch (const PortError& failure) {
        // Traced under name, because opened_ changes only once the opening has succeeded.
        if (Trace) Trace->Event(name, std::string("open failed: ") + failure.what());
        if (OpenFailed) OpenFailed(name, failure);
        throw;
    }
    opened_ = name;
    if (Trace) Trace->Event(name, "open at " + std::to_string(baudRate) + " bit/s");
    reply_.clear();
}

void LineTap::CloseDevice()
{
    line_->Close();
    if (Trace) Trace->Event(opened_, "closed");
    reply_.clear();
}

void LineTap::ApplyBaudRate(unsigned baudRate)
{
    line_->SetBaudRate(baudRate);
    if (Trace) Trace->Event(opened_, "rate " + std::to_string(baudRate) + " bit/s");
}

std::size_t LineTap::Write(const void* data, std::size_t count)
{
    std::size_t written = 0;
    try {
        written = line_->Write(data, count);
    } catch (const PortError& failure) {
        if (Trace) Trace->Event(opened_, std::string("write failed: ") + failure.what());
        throw;
    }
    if (Trace) Trace->Sent(opened_, std::string_view(static_cast<const char*>(data), written));
    // The logic writes a page frame as three writes: "X", the page text, "Y".
    if (count == kPageTextSize && written == count && PageWritten) PageWritten();
    return written;
}

std::size_t LineTap::InputCount()
{
    return line_->InputCount();
}

std::size_t LineTap::Read(void* buffer, std::size_t count)
{
    const std::size_t got = line_->Read(buffer, count);
    if (Trace && got > 0) Trace->Received(opened_, std::string_view(static_cast<const char*>(buffer), got));
    for (std::size_t i = 0; i < got; ++i) {
        const char c = static_cast<const char*>(buffer)[i];
        if (c == protocol::kLineFeed) continue;
        if (c != protocol::kReplyEnd) {
            // Characters past the limit are dropped, but the line still ends at its carriage
            // return and is reported cut to 100.
            if (reply_.size() < kLongestReply) reply_ += c;
            continue;
        }
        // Taken out of reply_ before the callback runs, so a handler that closes or reopens the
        // port does not clear the text it was given.
        const std::string line = std::move(reply_);
        reply_.clear();
        if (ReplyRead) ReplyRead(line);
    }
    return got;
}

}  // namespace quillon
