// The session's runs told to the station's page: a gang on the fake platform and a
// virtual clock, each port's tile going through the states its run goes through, and
// each ending with the run's record.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sstream>

#include "flash/ConsoleReport.h"
#include "flash/FlashSession.h"
#include "flash/RunRecord.h"
#include "flash/StationFeed.h"
#include "image/HexWriter.h"
#include "station/StationModel.h"
#include "tests/support/FakeBootLoader.h"
#include "tests/support/FakePlatform.h"
#include "tests/support/OnePortPlatform.h"
#include "tests/support/TempFolder.h"

namespace quillon::test {
namespace {

using Json = nlohmann::json;

// Runs one FlashSession over three ports, one that succeeds and two that fail in different ways,
// and checks what the station's model publishes about them. The session is watched by a
// StationFeed, which passes the runs on to the StationModel; the model's callback sorts its
// updates into states, last views and records. The three ports belong to one FakePlatform, whose
// virtual clock drives everything, so the expected states do not depend on the speed of the
// machine. The feed has to be set before the session starts.
TEST(StationFeed, EachTileGoesThroughItsRunsStatesAndEndsWithItsRecord)
{
    const std::vector<std::string> ports = {"/dev/ttyUSB0", "/dev/ttyUSB1", "/dev/ttyUSB2"};
    // Declared first and so destroyed last: the devices, the gang's platforms and the clock
    // functions all refer to it.
    FakePlatform machine;
    std::map<std::string, std::unique_ptr<FakeBootLoader>> devices;
    std::vector<std::unique_ptr<OnePortPlatform>> gang;
    std::vector<Platform*> platforms;
    for (const std::string& port : ports) {
        machine.PortList.push_back(port);
        devices[port] = std::make_unique<FakeBootLoader>(machine.Ports.Add(port));
        gang.push_back(std::make_unique<OnePortPlatform>(machine, port));
        // The session gets bare pointers, and gang keeps their owners alive. The order is that of
        // ports, which is how tile N can be checked against ports[N] below.
        platforms.push_back(gang.back().get());
    }
    devices["/dev/ttyUSB1"]->MuteAfterPages = 2;  // stops answering at page 3
    devices["/dev/ttyUSB2"]->PageReply = "N";     // takes no page
    TempFolder files;
    RunSettings settings;
    // 1000 bytes in pages of 256 make four pages, the last one partly filled; hence page 4 of 4
    // for the port that succeeds.
    settings.File = files.Write("firmware.hex", FormatIntelHex(0, std::vector<std::uint8_t>(1000, 0x42)));
    settings.TimeoutMs = 4000;
    // Virtual milliseconds as seconds. The model, the report and the session all take this one
    // function, so their times agree.
    const auto seconds = [&machine] { return static_cast<double>(machine.Clock.Now()) / 1000.0; };
    settings.WallClock = [&] { return 1700000000.0 + seconds(); };
    settings.Advice = [](const RunResult&) { return std::vector<std::string>{"Check the board's cable."}; };

    // Each tile's states as they changed, a state once however often it was told.
    std::map<std::uint64_t, std::vector<std::string>> states;
    std::map<std::uint64_t, Json> lastView;
    std::vector<Json> records;
    // The callback writes to the three containers above, which are therefore declared before the
    // model and outlive it.
    station::StationModel model({ports, false, 1 << 20, {}}, seconds, [&](const station::Update& update) {
        if (update.What == station::Update::Kind::Record) records.push_back(*update.Record);
        if (update.What != station::Update::Kind::Tile) return;
        const Json view = Json::parse(update.Json);
        auto& seen = states[update.Index];
        // Only a repeat of the latest state is left out. A state that came back after another one
        // would be listed again and fail the comparison below.
        if (seen.empty() || seen.back() != view["state"]) seen.push_back(view["state"]);
        lastView[update.Index] = view;
    });
    const auto recordText = [](const UpgradeRun& run) { return RecordJson(RecordOf(run.Result(), "", "", "")); };
    // Gives a serial only when asked with found set, so a serial in the final view proves that the
    // port was looked up again, or first, after its device was found.
    StationFeed feed(model, recordText, [](const std::string& port, bool found) {
        return station::PortIdentity{"usb-by-id-of-" + port, found ? "serial-of-" + port : ""};
    });
    std::ostringstream out, err;
    ReportStyle style;
    style.Gang = true;
    ConsoleReport report(out, err, style, seconds);
    bool finished = false;
    FlashSession session(platforms, settings, report, seconds, [&](int) { finished = true; });
    // Before Start, so that the feed is there for the first state.
    session.Watch(&feed);
    session.Start();
    // Stops when the session reports its end, or after 120 virtual seconds; the ASSERT on finished
    // tells the two apart.
    machine.Clock.RunUntil([&] { return finished; }, 120000);
    ASSERT_TRUE(finished);

    EXPECT_EQ(states[0], (std::vector<std::string>{"searching", "probing", "running", "done"}));
    // The silent device passes through "waiting" because page 3 gets no answer. The next one
    // answers its page with a refusal, so its run goes straight from "running" to "error".
    EXPECT_EQ(states[1], (std::vector<std::string>{"searching", "probing", "running", "waiting", "error"}));
    EXPECT_EQ(states[2], (std::vector<std::string>{"searching", "probing", "running", "error"}));
    EXPECT_EQ(lastView[0]["page"], 4);
    EXPECT_EQ(lastView[0]["pages"], 4);
    EXPECT_EQ(lastView[1]["page"], 3) << "the page left unanswered";
    EXPECT_EQ(lastView[1]["outcome"], "device-stopped-answering");
    EXPECT_EQ(lastView[2]["outcome"], "device-refused");
    for (std::uint64_t tile = 0; tile < ports.size(); ++tile) {
        EXPECT_EQ(lastView[tile]["boot_software"], "1.07");
        EXPECT_EQ(lastView[tile]["port"], ports[tile]);
        EXPECT_EQ(lastView[tile]["port_by_id"], "usb-by-id-of-" + ports[tile]);
        EXPECT_EQ(lastView[tile]["usb_serial"], "serial-of-" + ports[tile]) << "looked up once found";
        EXPECT_NE(lastView[tile]["message"], nullptr);
    }
    EXPECT_EQ(lastView[1]["advice"], Json::array({"Check the board's cable."})) << "a failure tells what to do";
    // The records are the runs' own, in the order they ended, and the totals count them.
    ASSERT_EQ(records.size(), 3u);
    std::vector<std::string> outcomes;
    for (const Json& record : records) outcomes.push_back(record["outcome"]);
    // Sorted by text, so the check does not depend on which port ends first.
    std::sort(outcomes.begin(), outcomes.end());
    EXPECT_EQ(outcomes, (std::vector<std::string>{"device-refused", "device-stopped-answering", "done"}));
    EXPECT_EQ(model.StationTotals().Upgraded, 1u);
    // A refusal and a silence both count as failed: with the one upgraded that makes the three
    // records.
    EXPECT_EQ(model.StationTotals().Failed, 2u);
}

}  // namespace
}  // namespace quillon::test
