// Browse: the file dialog sets the file-name field, Cancel only says so, and a name chosen
// during a transfer is used from the next load on.
#include <gtest/gtest.h>

#include <fstream>

#include "app/TForm1.h"
#include "image/HexWriter.h"
#include "tests/support/FakeBootLoader.h"
#include "tests/support/FakePlatform.h"
#include "tests/support/TempFolder.h"

namespace quillon::test {
namespace {

using Strings = std::vector<std::string>;

TEST(BrowseHex, TheDialogOpensWithTheFileItLastReturnedAndCancelChangesNothing)
{
    FakePlatform platform;
    TForm1 form(platform);
    // One answer for each click, in this order; nullopt is Cancel.
    platform.DialogAnswers = {"/data/first.hex", std::nullopt, "/data/second.hex"};

    form.Dispatch(&TForm1::BrowseHexClick);
    EXPECT_EQ(form.Edit1.Text(), "/data/first.hex");
    form.Edit1.SetText("typed.hex");  // the field's own text never primes the dialog
    form.Dispatch(&TForm1::BrowseHexClick);
    EXPECT_EQ(form.Edit1.Text(), "typed.hex");
    // One message after two dialogs: the first, which returned a file, reported nothing.
    EXPECT_EQ(platform.Messages, Strings{"No file selected"});
    form.Dispatch(&TForm1::BrowseHexClick);
    EXPECT_EQ(form.Edit1.Text(), "/data/second.hex");

    ASSERT_EQ(platform.DialogsShown.size(), 3u);
    Strings openedWith;
    for (const auto& dialog : platform.DialogsShown) {
        EXPECT_EQ(dialog.Filter, "hex file (*.hex)");
        openedWith.push_back(dialog.FileName);
    }
    // The second and third dialogs both open with the first file: neither the cancelled dialog nor
    // the typed text replaced the remembered name.
    EXPECT_EQ(openedWith, (Strings{"", "/data/first.hex", "/data/first.hex"}));
    EXPECT_TRUE(platform.Exceptions.empty());
}

TEST(BrowseHex, ANameChosenDuringATransferIsUsedFromTheNextUpgradeOn)
{
    const TempFolder folder("quillon-browse");
    const auto running = folder.Path("running.hex");
    const auto chosen = folder.Path("chosen.hex");
    // 2048 bytes make 8 pages and 256 bytes make 1, and the fill bytes differ, so page count and
    // data both tell which file was sent.
    std::ofstream(running, std::ios::binary) << FormatIntelHex(0, std::vector<std::uint8_t>(2048, 0x11));
    std::ofstream(chosen, std::ios::binary) << FormatIntelHex(0, std::vector<std::uint8_t>(256, 0x22));

    FakePlatform platform;
    platform.PortList = {"/dev/ttyUSB0"};
    FakeBootLoader bootLoader(platform.Ports.Add("/dev/ttyUSB0"));
    TForm1 form(platform);
    form.Edit1.SetText(running);
    form.Dispatch(&TForm1::Button4Click);
    // Stops with two of the eight pages received, so the dialog below opens in the middle of the
    // transfer.
    ASSERT_TRUE(platform.Clock.RunUntil([&] { return bootLoader.Pages().size() == 2; }, 20000));

    platform.DialogAnswers = {chosen};
    form.Dispatch(&TForm1::BrowseHexClick);
    EXPECT_EQ(form.Edit1.Text(), chosen);
    ASSERT_TRUE(platform.Clock.RunUntil([&] { return form.Green.Visible(); }, 20000));
    EXPECT_EQ(bootLoader.Pages().size(), 8u);  // the whole running image

    // Drops the first upgrade's messages, so that the pages counted below belong to the second.
    bootLoader.Messages.clear();
    form.Dispatch(&TForm1::GreenClick);
    platform.Clock.AdvanceBy(20000);
    ASSERT_EQ(bootLoader.Pages().size(), 1u);
    // For 256 bytes of 0x22 at address 0 the header is 0000 for the address and 2200 for the sum,
    // so characters 8 to 11 are the first two data bytes.
    EXPECT_EQ(bootLoader.Pages()[0].substr(8, 4), "2222");  // after the page header
}

}  // namespace
}  // namespace quillon::test
