/*
 * Plays the device's side of the protocol: the device's write hook feeds Receive, which cuts the
 * byte stream into messages and hands each to Answer, which records it and may schedule a reply
 * through the device.
 */
#include "tests/support/FakeBootLoader.h"

#include "link/Protocol.h"

namespace quillon::test {

FakeBootLoader::FakeBootLoader(FakeDevice& device) : clock_(device.Clock())
{
    // The hook holds this object's address, so the loader must outlive the last write to the
    // device.
    device.OnWrite = [this](FakeDevice& d, const std::string& bytes) { Receive(d, bytes); };
}

std::vector<std::string> FakeBootLoader::Pages() const
{
    std::vector<std::string> pages;
    for (const auto& message : Messages)
        if (message.size() == kPageTextSize) pages.push_back(message);
    return pages;
}

void FakeBootLoader::Record(const std::string& message)
{
    Messages.push_back(message);
    MessageTimes.push_back(clock_.Now());
}

void FakeBootLoader::Receive(FakeDevice& device, const std::string& bytes)
{
    for (char c : bytes) {
        // A start byte drops an unfinished message; otherwise pending_ carries over between calls,
        // so a frame split over several writes is joined.
        if (c == protocol::kFrameStart) pending_.clear();
        pending_ += c;
        if (c != protocol::kFrameEnd) continue;
        Answer(device, pending_);
        pending_.clear();
    }
}

void FakeBootLoader::Answer(FakeDevice& device, const std::string& message)
{
    if (message == protocol::kProbeCommand) {
        Record(message);
        if (AnswerProbe) device.Send(Identity + protocol::kReplyEnd, ReplyDelay);
        return;
    }
    if (message == protocol::kPrepareCommand || message == protocol::kFinishCommand) {
        Record(message);
        return;
    }
    if (message.size() == protocol::kPageFrameLength) {
        Record(message.substr(1, kPageTextSize));
        ++pagesSeen_;
        // With MuteAfterPages at 2, pages 1 and 2 are answered; page 3 is still recorded but gets
        // no reply.
        if (MuteAfterPages && pagesSeen_ > *MuteAfterPages) return;
        auto special = ReplyToPage.find(pagesSeen_);
        auto delay = DelayToPage.find(pagesSeen_);
        device.Send((special == ReplyToPage.end() ? PageReply : special->second) + protocol::kReplyEnd,
                    delay == DelayToPage.end() ? ReplyDelay : delay->second);
        return;
    }
    Record("? " + message);
}

}  // namespace quillon::test
