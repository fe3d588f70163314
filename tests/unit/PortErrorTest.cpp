// Every failure of the serial port and of the port list reaches the error box with its
// own text: the fakes raise each text where the real port does, and the logic's handler
// that met it shows it. (TextsTest pins the texts' wording; this pins who raises which.)
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "app/TForm1.h"
#include "platform/PortError.h"
#include "tests/support/FakePlatform.h"

namespace quillon::test {
namespace {

constexpr const char* kPort = "COM1";

// Lists the port and probes it, as the sequencer's connect step does.
void Probe(FakePlatform&, FakeDevice&, TForm1& form)
{
    form.Button2Click();
    form.Button3Click();
    form.Dispatch(&TForm1::Timer2Timer);
}

TEST(PortErrors, EachFailureIsShownWithTheTextOfTheOperationThatFailed)
{
    const struct {
        const char* what;
        std::string_view text;
        std::vector<std::string> params;
        std::function<void(FakePlatform&, FakeDevice&, TForm1&)> provoke;
    } cases[] = {
        {"port held by another program",
         text::kPortOpenFailed,
         {},
         [](FakePlatform& p, FakeDevice& d, TForm1& f) {
             d.RefuseOpen = true;
             Probe(p, d, f);
         }},
        {"failing write",
         text::kPortWriteFailed,
         {},
         [](FakePlatform& p, FakeDevice& d, TForm1& f) {
             d.FailWrites = true;
             Probe(p, d, f);
         }},
        {"receive event on a closed port",
         text::kPortInputCountFailed,
         {},
         [](FakePlatform&, FakeDevice&, TForm1& f) { f.Dispatch(&TForm1::ComPort1RxChar); }},
        {"failing read",
         text::kPortReadFailed,
         {},
         [](FakePlatform& p, FakeDevice& d, TForm1& f) {
             d.FailReads = true;
             f.ComPort1->Open();
             d.Send(".\r");
             p.Clock.AdvanceBy(10);
         }},
        {"device gone",
         text::kPortReadFailed,
         {},
         [](FakePlatform&, FakeDevice& d, TForm1& f) {
             f.ComPort1->Open();
             d.Unplug();
         }},
        {"rate refused by the open port",
         text::kPortSettingsFailed,
         {"9600"},
         [](FakePlatform&, FakeDevice& d, TForm1& f) {
             d.RefuseRate = true;
             f.ComPort1->Open();
             f.Dispatch(&TForm1::Button4Click);
         }},
        {"unreadable port list",
         text::kPortListFailed,
         {},
         [](FakePlatform& p, FakeDevice&, TForm1& f) {
             p.PortListFails = true;
             f.Dispatch(&TForm1::Button2Click);
         }},
    };
    for (const auto& c : cases) {
        FakePlatform platform;
        platform.PortList = {kPort};
        FakeDevice& device = platform.Ports.Add(kPort);
        TForm1 form(platform, c.params);
        form.ComPort1->SetPort(kPort);
        c.provoke(platform, device, form);

        ASSERT_EQ(platform.Exceptions.size(), 1u) << c.what;
        const std::string start = std::string(c.text) + " (win error code: ";
        EXPECT_EQ(platform.Exceptions[0].rfind(start, 0), 0u) << c.what << ": " << platform.Exceptions[0];
    }
}

}  // namespace
}  // namespace quillon::test
