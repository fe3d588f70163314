// The contracts (tests/contract/) against the POSIX platform on its poll loop: the loop
// itself, and its serial and network ports, with pseudo-terminals as the device's lines.
#include "tests/posix/PortBenches.h"

namespace quillon::test {
namespace {

using Benches = PosixContractBenches<PosixLoopBench>;

INSTANTIATE_TEST_SUITE_P(Posix, ReactorContract, ::testing::Values(ReactorBenchKind{"Posix", Benches::Loop}),
                         ReactorBenchName);
INSTANTIATE_TEST_SUITE_P(Posix, SerialPortContract, ::testing::Values(SerialPortBenchKind{"Posix", Benches::Serial}),
                         BenchName);
INSTANTIATE_TEST_SUITE_P(Posix, NetworkPortContract, ::testing::Values(NetworkPortBenchKind{"Posix", Benches::Network}),
                         NetworkBenchName);

}  // namespace
}  // namespace quillon::test
