// The contracts (tests/contract/) against the POSIX platform on Qt's event loop, as the
// Linux window runs it: the loop itself (QtReactor), and the POSIX serial and network ports
// on it, with the same benches and cases as on the command line's poll loop
// (tests/posix/PortBenches.h).
#include <QTest>
#include <string>
#include <vector>

#include "platform/qt/QtReactor.h"
#include "tests/posix/PortBenches.h"

namespace quillon::test {
namespace {

// Qt's loop runs while a case waits, as a modal loop runs it. What Qt says meanwhile of
// the socket notifiers (one on a closed descriptor, two on the same descriptor, one used
// from the wrong thread) fails the case: it is the reactor's misuse of them.
class QtReactorBench : public ReactorBench {
public:
    QtReactorBench() { Previous() = qInstallMessageHandler(Heard); }
    ~QtReactorBench() override
    {
        qInstallMessageHandler(Previous());
        for (const std::string& complaint : Complaints()) ADD_FAILURE() << "Qt: " << complaint;
        Complaints().clear();
    }
    QtReactorBench(const QtReactorBench&) = delete;
    QtReactorBench& operator=(const QtReactorBench&) = delete;

    Reactor& Loop() override { return reactor_; }
    bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) override
    {
        return QTest::qWaitFor(done, static_cast<int>(timeout.count()));
    }

private:
    static QtMessageHandler& Previous()
    {
        static QtMessageHandler handler = nullptr;
        return handler;
    }
    static std::vector<std::string>& Complaints()
    {
        static std::vector<std::string> heard;
        return heard;
    }
    static void Heard(QtMsgType type, const QMessageLogContext& context, const QString& message)
    {
        if (message.contains("QSocketNotifier")) Complaints().push_back(message.toStdString());
        if (Previous()) Previous()(type, context, message);
    }

    QtReactor reactor_;
};

using Benches = PosixContractBenches<QtReactorBench>;

INSTANTIATE_TEST_SUITE_P(Qt, ReactorContract, ::testing::Values(ReactorBenchKind{"QtReactor", Benches::Loop}),
                         ReactorBenchName);
INSTANTIATE_TEST_SUITE_P(Qt, SerialPortContract, ::testing::Values(SerialPortBenchKind{"PosixOnQt", Benches::Serial}),
                         BenchName);
INSTANTIATE_TEST_SUITE_P(Qt, NetworkPortContract,
                         ::testing::Values(NetworkPortBenchKind{"PosixOnQt", Benches::Network}), NetworkBenchName);

}  // namespace
}  // namespace quillon::test
