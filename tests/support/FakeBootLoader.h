#pragma once
// The device's boot software on a fake serial line: it frames what the tool writes into
// messages and answers them after chosen delays of virtual time.
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/FakeSerialPort.h"

namespace quillon::test {

class FakeBootLoader {
public:
    explicit FakeBootLoader(FakeDevice& device);

    std::string Identity = "<QBL1.07>";  // answer to the probe command, without the CR
    std::string PageReply = ".";         // answer to every page frame
    VirtualClock::Ms ReplyDelay = 20;    // from the end of a message to the reply
    bool AnswerProbe = true;
    std::optional<std::size_t> MuteAfterPages;            // no reply after this many pages
    std::map<std::size_t, std::string> ReplyToPage;       // another reply to page N (from 1)
    std::map<std::size_t, VirtualClock::Ms> DelayToPage;  // another delay before the reply to page N

    // Messages received, in order: "X11Y", "X44Y", "X99Y", or a frame's 520 characters.
    std::vector<std::string> Messages;
    std::vector<VirtualClock::Ms> MessageTimes;  // when each message was complete
    std::vector<std::string> Pages() const;      // the page texts only
    // Forgets every message and counts pages from 1 again, as a device restarted.
    void StartAfresh()
    {
        Messages.clear();
        MessageTimes.clear();
        pagesSeen_ = 0;
    }

private:
    void Receive(FakeDevice& device, const std::string& bytes);
    void Answer(FakeDevice& device, const std::string& message);

    void Record(const std::string& message);

    VirtualClock& clock_;
    std::string pending_;
    std::size_t pagesSeen_ = 0;
};

}  // namespace quillon::test
