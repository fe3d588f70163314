// The machine's ports in probing order, and --port usb:VID:PID, on given port lists.
#include <gtest/gtest.h>

#include "platform/PortListing.h"

namespace quillon::test {
namespace {

// Checks pure functions on hand-built lists, so no real hardware decides a result. Port builds
// each entry, and Paths reduces an ordered list to names that can be compared at a glance.
// NaturalLess is tested alone first, then the order InProbingOrder gives to whole lists.
// ParseUsbSelector turns text into a selector, which MatchingPorts then applies to a list.
PortDescription Port(std::string path, std::optional<std::uint16_t> vendor = {},
                     std::optional<std::uint16_t> product = {}, std::string serial = {})
{
    PortDescription port;
    port.Path = std::move(path);
    port.VendorId = vendor;
    port.ProductId = product;
    port.SerialNumber = std::move(serial);
    return port;
}

std::vector<std::string> Paths(const std::vector<PortDescription>& ports)
{
    std::vector<std::string> paths;
    for (const auto& port : ports) paths.push_back(port.Path);
    return paths;
}

// Plain character order would put ttyUSB10 before ttyUSB2, since '1' sorts below '2'; here the
// runs compare as 2 < 10. Equal names must give false both ways, as a sort's comparison requires,
// and a name that is the start of another comes first.
TEST(PortListing, NaturalOrderComparesDigitRunsAsNumbers)
{
    const struct {
        const char* a;
        const char* b;
        bool less;
    } cases[] = {
        {"/dev/ttyUSB2", "/dev/ttyUSB10", true},
        {"/dev/ttyUSB10", "/dev/ttyUSB2", false},
        {"/dev/ttyUSB1", "/dev/ttyUSB1", false},
        {"/dev/ttyACM9", "/dev/ttyUSB0", true},
        {"/dev/ttyS2", "/dev/ttyS10", true},
        {"/dev/ttyusb3", "/dev/ttyUSB20", true},  // case ignored
        {"/dev/ttyUSB002", "/dev/ttyUSB10", true},
        {"/dev/ttyUSB", "/dev/ttyUSB0", true},
        {"COM2", "COM10", true},
        {"/dev/tty1a", "/dev/tty1b", true},
    };
    for (const auto& c : cases) EXPECT_EQ(NaturalLess(c.a, c.b), c.less) << c.a << " < " << c.b;
}

TEST(PortListing, UsbAdaptersComeFirstEachGroupInNaturalOrder)
{
    // Listed out of order on purpose, with both groups interleaved. Either known ids or the name
    // alone can put a port in the USB group.
    const std::vector<PortDescription> listed = {
        Port("/dev/ttyS10"),
        Port("/dev/ttyUSB10", 0x0403, 0x6001),
        Port("/dev/ttyS0"),
        Port("/dev/ttyAMA0"),
        Port("/dev/ttyUSB2", 0x10C4, 0xEA60),
        Port("/dev/ttyS2"),
        Port("/dev/ttyACM0"),                    // no ids known: the name says USB
        Port("/dev/ttyXRUSB0", 0x04E2, 0x1410),  // an adapter whose driver names it otherwise
    };
    EXPECT_EQ(Paths(InProbingOrder(listed)),
              (std::vector<std::string>{"/dev/ttyACM0", "/dev/ttyUSB2", "/dev/ttyUSB10", "/dev/ttyXRUSB0",
                                        "/dev/ttyAMA0", "/dev/ttyS0", "/dev/ttyS2", "/dev/ttyS10"}));
}

TEST(PortListing, UsbSelectorsAreReadOrRefusedWithAReason)
{
    // Ids are hexadecimal in either letter case, and leading zeros may be left out: 403 reads as
    // 0x0403. 10403 is refused because 0x10403 does not fit in 16 bits. A colon with nothing after
    // it is refused too, rather than taken as an absent part.
    const struct {
        const char* text;
        bool read;
        std::uint16_t vendor, product;
        std::optional<std::string> serial;
    } cases[] = {
        {"usb:0403:6001", true, 0x0403, 0x6001, std::nullopt},
        {"usb:10c4:EA60", true, 0x10C4, 0xEA60, std::nullopt},
        {"usb:403:6001:A1B2C3", true, 0x0403, 0x6001, "A1B2C3"},
        {"usb:0403:6001:AB:CD", true, 0x0403, 0x6001, "AB:CD"},  // the rest is the serial number
        {"usb:0403", false, 0, 0, {}},
        {"usb:0403:", false, 0, 0, {}},
        {"usb:0403:6001:", false, 0, 0, {}},
        {"usb:10403:6001", false, 0, 0, {}},
        {"usb:xyz:6001", false, 0, 0, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::string error;
        const auto selector = ParseUsbSelector(c.text, error);
        // Must be an ASSERT: the lines below dereference the selector, which would be undefined if
        // it were empty.
        ASSERT_EQ(selector.has_value(), c.read) << error;
        if (!c.read) {
            // The message has to quote the refused text, so that the user sees which argument was
            // wrong.
            EXPECT_NE(error.find(c.text), std::string::npos) << error;
            continue;
        }
        EXPECT_EQ(selector->VendorId, c.vendor);
        EXPECT_EQ(selector->ProductId, c.product);
        EXPECT_EQ(selector->SerialNumber, c.serial);
    }
    std::string error;
    // A plain path is no selector, yet no mistake either: the result is empty and so is the error,
    // which lets a caller tell it from a malformed usb: text.
    EXPECT_FALSE(ParseUsbSelector("/dev/ttyUSB0", error));
    EXPECT_EQ(error, "");
}

TEST(PortListing, ASelectorNamesEveryMatchingAdapterInProbingOrder)
{
    // ttyUSB3 shares serial number A1 but has another product id, so it must stay out of the first
    // result. ttyUSB10 is listed before ttyUSB2 to show that the matches are sorted.
    const std::vector<PortDescription> listed = {Port("/dev/ttyUSB10", 0x0403, 0x6001, "B2"),
                                                 Port("/dev/ttyUSB2", 0x0403, 0x6001, "A1"),
                                                 Port("/dev/ttyUSB3", 0x0403, 0x6015, "A1"), Port("/dev/ttyS0")};
    std::string error;
    EXPECT_EQ(MatchingPorts(*ParseUsbSelector("usb:0403:6001", error), listed),
              (std::vector<std::string>{"/dev/ttyUSB2", "/dev/ttyUSB10"}));
    EXPECT_EQ(MatchingPorts(*ParseUsbSelector("usb:0403:6001:B2", error), listed),
              std::vector<std::string>{"/dev/ttyUSB10"});
    // A well-formed selector that fits no port gives an empty list.
    EXPECT_EQ(MatchingPorts(*ParseUsbSelector("usb:0403:6002", error), listed), std::vector<std::string>{});
}

}  // namespace
}  // namespace quillon::test
