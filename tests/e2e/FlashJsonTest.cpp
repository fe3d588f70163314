// quillon-flash --json: one JSON object on stdout per device and nothing else there, as a
// production line keeps it: which device on which port got which image, and how it ended.
#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <filesystem>

#include "tests/e2e/E2eSupport.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/DevsimProcess.h"
#include "tests/support/TempFolder.h"

namespace quillon::test {
namespace {

constexpr int kRunLimitMs = 60000;

// The one JSON object that is the whole of stdout; an empty object when it is not so.
QJsonObject OnlyObject(const std::string& out)
{
    if (out.empty() || out.find('\n') != out.size() - 1) return {};
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(out), &error);
    return error.error == QJsonParseError::NoError && document.isObject() ? document.object() : QJsonObject{};
}

class FlashJson : public ::testing::Test {
protected:
    TempFolder folder{"quillon-flash-json"};
    std::string image;
    std::string sha256;

    void SetUp() override
    {
        const auto made = RunProcess(kHexgen, {"--bytes", "16384", "--seed", "5"}, kPatienceMs);
        ASSERT_EQ(made.ExitStatus, 0);
        image = folder.Write("firmware.hex", made.Out);
        sha256 = QCryptographicHash::hash(QByteArray::fromStdString(made.Out), QCryptographicHash::Sha256)
                     .toHex()
                     .toStdString();
    }
};

TEST_F(FlashJson, ASuccessIsOneObjectWithTheWholeRecord)
{
    DevsimProcess device(kDevsim, {"--garbage-at", "5", "--exit-after-finish"});
    ASSERT_FALSE(device.Path().empty());
    // The file named relative to the folder the command starts in: the record holds its
    // absolute path.
    const std::string relative = std::filesystem::relative(image).string();
    ASSERT_NE(relative, image);
    const auto before = QDateTime::currentDateTimeUtc();
    const auto run = RunProcess(kFlash, {"--json", "--port", device.Path(), relative}, kRunLimitMs);
    const auto after = QDateTime::currentDateTimeUtc();
    ASSERT_EQ(run.ExitStatus, 0) << run.Out << run.Err;
    EXPECT_EQ(run.Err, "");
    const QJsonObject record = OnlyObject(run.Out);
    ASSERT_FALSE(record.isEmpty()) << run.Out;
    EXPECT_EQ(record["tool_version"].toString(),
              QString::fromStdString(RunProcess(kFlash, {"--version"}, kRunLimitMs).Out).split(' ').last().trimmed());
    // Started and ended in UTC, ISO 8601, within the command's run.
    const QDateTime started = QDateTime::fromString(record["started"].toString(), Qt::ISODateWithMs);
    const QDateTime ended = QDateTime::fromString(record["ended"].toString(), Qt::ISODateWithMs);
    EXPECT_TRUE(record["started"].toString().endsWith('Z')) << record["started"].toString().toStdString();
    EXPECT_LE(before.addMSecs(-1), started);
    EXPECT_LT(started, ended);
    EXPECT_LE(ended, after.addMSecs(1));
    EXPECT_EQ(record["outcome"].toString(), "done");
    EXPECT_EQ(record["exit_status"].toInt(-1), 0);
    EXPECT_EQ(record["port"].toString().toStdString(), device.Path());
    EXPECT_TRUE(record["port_by_id"].isNull());  // a pseudo-terminal has no stable name
    EXPECT_EQ(record["boot_software"].toString(), "1.07");
    EXPECT_EQ(record["file"].toString().toStdString(), image);
    EXPECT_EQ(record["sha256"].toString().toStdString(), sha256);
    EXPECT_EQ(record["pages_sent"].toInt(), 64);
    EXPECT_EQ(record["pages"].toInt(), 64);
    EXPECT_EQ(record["bytes_sent"].toInt(), 16384);
    EXPECT_EQ(record["image_bytes"].toInt(), 16384);
    EXPECT_EQ(record["resends"].toInt(), 1);  // page 5 was answered "?" and went again
    EXPECT_EQ(record["not_programmed"].toInt(), 0);
    EXPECT_GT(record["seconds"].toDouble(), 0.5);
    EXPECT_EQ(record["message"].toString().toStdString(),
              "the device on " + device.Path() + " took all 64 pages and the finish command");
    EXPECT_EQ(record["advice"].toArray().size(), 0);
}

// A device that refused a page and one that stopped answering: the same status, told
// apart by the outcome, each with its reason and what to do.
TEST_F(FlashJson, FailuresAreRecordsTooWithTheirStatusReasonAndAdvice)
{
    const struct {
        std::vector<std::string> fault;
        const char* outcome;
        std::string message;  // after "the device on PORT "
        const char* advice;
        int pagesSent = 3;
        int notProgrammed = 0;
    } cases[] = {
        {{"--error-at", "3"},
         "device-refused",
         "did not take page 3 of 64 (address 0x0200) " + kWithinShortPageTimeout +
             ": it answered \":\", an error reply",
         "the device holds a partial image: upgrade it again; should it refuse the same page again, check that the "
         "image is meant for this device"},
        {{"--mute-after", "2"},
         "device-stopped-answering",
         "stopped answering at page 3 of 64 (address 0x0200): nothing came " + kWithinShortPageTimeout,
         "check the device's power and its cable; it holds a partial image: upgrade it again"},
        // Every page answered "N" (NOT programmed): the transfer went to its end and the
        // finish command went out, but the device does not hold the image.
        {{"--reply", "N"},
         "device-refused",
         "answered \"N\" (NOT programmed) for 64 of 64 pages: it does not hold the image",
         "upgrade it again; should it refuse pages again, check that the image is meant for this device and that its "
         "flash is not write-protected",
         64,
         64},
    };
    for (const auto& c : cases) {
        DevsimProcess device(kDevsim, c.fault);
        ASSERT_FALSE(device.Path().empty());
        const auto run =
            RunProcess(kFlash, {"--json", "--timeout", kShortPageTimeout, "--port", device.Path(), image}, kRunLimitMs);
        EXPECT_EQ(run.ExitStatus, 6);
        const QJsonObject record = OnlyObject(run.Out);
        ASSERT_FALSE(record.isEmpty()) << run.Out;
        EXPECT_EQ(record["outcome"].toString(), c.outcome);
        EXPECT_EQ(record["exit_status"].toInt(), 6);
        EXPECT_EQ(record["pages_sent"].toInt(), c.pagesSent);
        EXPECT_EQ(record["pages"].toInt(), 64);  // the image's, whatever was sent of it
        EXPECT_EQ(record["bytes_sent"].toInt(), 256 * c.pagesSent);
        EXPECT_EQ(record["not_programmed"].toInt(), c.notProgrammed);
        EXPECT_EQ(record["image_bytes"].toInt(), 16384);
        EXPECT_EQ(record["message"].toString().toStdString(), "the device on " + device.Path() + " " + c.message);
        EXPECT_EQ(record["advice"].toArray(), QJsonArray{c.advice});
        EXPECT_EQ(run.Err, "quillon-flash: " + record["message"].toString().toStdString() +
                               "\nquillon-flash: " + c.advice + "\n");
    }
    QJsonObject record;

    // A file refused before any port is touched: no port, no device.
    const std::string missing = folder.Path("absent.hex");
    const auto file = RunProcess(kFlash, {"--json", "--quiet", "--port", "/dev/null", missing}, kRunLimitMs);
    EXPECT_EQ(file.ExitStatus, 3);
    EXPECT_EQ(file.Err, "quillon-flash: " + missing + ": it cannot be read: No such file or directory\n");
    record = OnlyObject(file.Out);
    ASSERT_FALSE(record.isEmpty()) << file.Out;
    EXPECT_EQ(record["outcome"].toString(), "file-error");
    EXPECT_TRUE(record["port"].isNull());
    EXPECT_TRUE(record["boot_software"].isNull());
    EXPECT_EQ(record["pages_sent"].toInt(-1), 0);
    EXPECT_EQ(record["file"].toString().toStdString(), missing);
    EXPECT_FALSE(record["started"].isNull());
    EXPECT_EQ(record["message"].toString().toStdString(), missing + ": it cannot be read: No such file or directory");
}

// --identify --json: the port and the boot software, no file, no pages.
TEST_F(FlashJson, AQueryIsARecordOfThePortAndTheBootSoftwareOnly)
{
    DevsimProcess device(kDevsim, {"--identity", "<QBL3.14R"});
    ASSERT_FALSE(device.Path().empty());
    const auto run = RunProcess(kFlash, {"--identify", "--json", "--port", device.Path()}, kRunLimitMs);
    EXPECT_EQ(run.ExitStatus, 0) << run.Err;
    const QJsonObject record = OnlyObject(run.Out);
    ASSERT_FALSE(record.isEmpty()) << run.Out;
    EXPECT_EQ(record["outcome"].toString(), "found");
    EXPECT_EQ(record["port"].toString().toStdString(), device.Path());
    EXPECT_EQ(record["boot_software"].toString(), "3.14");
    for (const char* absent : {"file", "sha256", "pages_sent", "bytes_sent", "image_bytes"})
        EXPECT_FALSE(record.contains(absent)) << absent;
}

}  // namespace
}  // namespace quillon::test
