// quillon-flash --json: one JSON object on stdout per device and nothing else there, as a
// production line keeps it: which device on which port got which image, and how it ended.
#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QJsonObject>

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
        const auto made = RunProcess(kHexgen, {"--bytes", "16384", "--seed", "5"}, 10000);
        ASSERT_EQ(made.ExitStatus, 0);
        image = folder.Write("firmware.hex", made.Out);
        sha256 = QCryptographicHash::hash(QByteArray::fromStdString(made.Out), QCryptographicHash::Sha256)
                     .toHex()
                     .toStdString();
    }
};

TEST_F(FlashJson, ASuccessIsOneObjectWithTheWholeRecord)
{
    // A device that answers "N" (NOT programmed) for every page: taken, but counted.
    DevsimProcess device(kDevsim, {"--garbage-at", "5", "--reply", "N", "--exit-after-finish"});
    ASSERT_FALSE(device.Path().empty());
    const auto run = RunProcess(kFlash, {"--json", "--port", device.Path(), image}, kRunLimitMs);
    ASSERT_EQ(run.ExitStatus, 0) << run.Out << run.Err;
    EXPECT_EQ(run.Err, "");
    const QJsonObject record = OnlyObject(run.Out);
    ASSERT_FALSE(record.isEmpty()) << run.Out;
    EXPECT_EQ(record["outcome"].toString(), "done");
    EXPECT_EQ(record["exit_status"].toInt(-1), 0);
    EXPECT_EQ(record["port"].toString().toStdString(), device.Path());
    EXPECT_TRUE(record["port_by_id"].isNull());  // a pseudo-terminal has no stable name
    EXPECT_EQ(record["boot_software"].toString(), "1.07");
    EXPECT_EQ(record["file"].toString().toStdString(), image);
    EXPECT_EQ(record["sha256"].toString().toStdString(), sha256);
    EXPECT_EQ(record["pages_sent"].toInt(), 64);
    EXPECT_EQ(record["pages"].toInt(), 64);
    EXPECT_EQ(record["bytes"].toInt(), 16384);
    EXPECT_EQ(record["resends"].toInt(), 1);  // page 5 was answered "?" and went again
    EXPECT_EQ(record["not_programmed"].toInt(), 64);
    EXPECT_GT(record["seconds"].toDouble(), 0.5);
    EXPECT_EQ(record["message"].toString(), "Program Complete");
}

TEST_F(FlashJson, FailuresAreRecordsTooWithTheirStatusAndReason)
{
    DevsimProcess device(kDevsim, {"--error-at", "3"});
    ASSERT_FALSE(device.Path().empty());
    const auto refused = RunProcess(kFlash, {"--json", "--timeout", "1", "--port", device.Path(), image}, kRunLimitMs);
    EXPECT_EQ(refused.ExitStatus, 6);
    QJsonObject record = OnlyObject(refused.Out);
    ASSERT_FALSE(record.isEmpty()) << refused.Out;
    EXPECT_EQ(record["outcome"].toString(), "device-refused");
    EXPECT_EQ(record["exit_status"].toInt(), 6);
    EXPECT_EQ(record["pages_sent"].toInt(), 3);
    EXPECT_EQ(record["bytes"].toInt(), 768);
    EXPECT_EQ(record["message"].toString().toStdString(),
              "page 3 of 64 (page address 0002) was not taken within 1 s: the device answered \":\", an error reply");
    EXPECT_EQ(refused.Err, "quillon-flash: " + record["message"].toString().toStdString() + "\n");

    // A file refused before any port is touched: no port, no device.
    const std::string missing = folder.Path("absent.hex");
    const auto file = RunProcess(kFlash, {"--json", "--quiet", "--port", device.Path(), missing}, kRunLimitMs);
    EXPECT_EQ(file.ExitStatus, 3);
    EXPECT_EQ(file.Err, "quillon-flash: " + missing + ": No file of this name (it cannot be opened for reading)\n");
    record = OnlyObject(file.Out);
    ASSERT_FALSE(record.isEmpty()) << file.Out;
    EXPECT_EQ(record["outcome"].toString(), "file-error");
    EXPECT_TRUE(record["port"].isNull());
    EXPECT_TRUE(record["boot_software"].isNull());
    EXPECT_EQ(record["pages_sent"].toInt(-1), 0);
    EXPECT_EQ(record["message"].toString().toStdString(),
              missing + ": No file of this name (it cannot be opened for reading)");
}

}  // namespace
}  // namespace quillon::test
