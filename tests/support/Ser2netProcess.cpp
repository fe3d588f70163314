/*
 * Writes a configuration with one connection per served device, starts the server on it, and
 * returns from the constructor once every port accepts a connection or error_ says why not.
 * served_ and ports_ run in parallel, so one index names the same connection in the configuration,
 * the client name and the record of written bytes. status_ is filled once the child's end has been
 * seen, and from then on no signal is sent to its process id.
 */
#include "tests/support/Ser2netProcess.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <thread>

#include "tests/support/ChildProcess.h"

namespace quillon::test {

namespace {

constexpr const char* kSer2net = "/usr/sbin/ser2net";

// A socket bound to host:port (port 0: any free one); -1 when it cannot be.
int BoundSocket(const std::string& host, std::uint16_t port, sockaddr_storage& address, socklen_t& length)
{
    address = {};
    const bool v6 = host.find(':') != std::string::npos;
    if (v6) {
        auto& a = reinterpret_cast<sockaddr_in6&>(address);
        a.sin6_family = AF_INET6;
        a.sin6_port = htons(port);
        inet_pton(AF_INET6, host.c_str(), &a.sin6_addr);
        length = sizeof a;
    } else {
        auto& a = reinterpret_cast<sockaddr_in&>(address);
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        inet_pton(AF_INET, host.c_str(), &a.sin_addr);
        length = sizeof a;
    }
    // The address is only filled in here; FreeLoopbackPort goes on to bind the socket to it,
    // Accepts to connect to it.
    return socket(v6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
}

bool Accepts(const std::string& host, std::uint16_t port)
{
    sockaddr_storage address;
    socklen_t length = 0;
    const int fd = BoundSocket(host, port, address, length);
    // A real connection is made and dropped at once, so the server sees each successful probe as a
    // short-lived client.
    const bool connected = fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&address), length) == 0;
    if (fd >= 0) close(fd);
    return connected;
}

}  // namespace

std::uint16_t FreeLoopbackPort(const std::string& host)
{
    sockaddr_storage address;
    socklen_t length = 0;
    const int fd = BoundSocket(host, 0, address, length);
    // Binding to port 0 lets the kernel choose; getsockname then overwrites the address with the
    // port it chose. A failure at any step gives 0.
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        if (fd >= 0) close(fd);
        return 0;
    }
    close(fd);
    const bool v6 = address.ss_family == AF_INET6;
    return ntohs(v6 ? reinterpret_cast<sockaddr_in6&>(address).sin6_port
                    : reinterpret_cast<sockaddr_in&>(address).sin_port);
}

Ser2netProcess::Ser2netProcess(const std::string& folder, const std::vector<Served>& served,
                               const std::vector<std::string>& options)
    : served_(served), folder_(folder)
{
    const std::string configuration = folder + "/ser2net.yaml";
    std::ofstream yaml(configuration);
    for (std::size_t i = 0; i < served_.size(); ++i) {
        // A fixed port is used as given; 0 is replaced by a free port of the same host, so that
        // ports_ holds the number clients must use.
        ports_.push_back(served_[i].Port != 0 ? served_[i].Port : FreeLoopbackPort(served_[i].Host));
        yaml << "connection: &port" << i << "\n"
             << "  accepter: " << (served_[i].Rfc2217 ? "telnet(rfc2217),tcp," : "tcp,") << served_[i].Host << ","
             << ports_.back() << "\n"
             << "  connector: serialdev," << served_[i].Device << ",115200n81,local\n"
             << "  options:\n"
             << "    kickolduser: true\n"
             << "    trace-write: " << WrittenPath(folder, i) << "\n";
        for (const std::string& option : options) yaml << "    " << option << "\n";
    }
    // Closing flushes the text to disk before the child is started and reads it.
    yaml.close();
    const int output = open((folder + "/ser2net.out").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    // -n: in the foreground; -u: no lock files; -P: its process id file in the folder.
    pid_ = StartProcess(kSer2net, {"-n", "-u", "-c", configuration, "-P", folder + "/ser2net.pid"}, output, output);
    if (output >= 0) close(output);
    if (pid_ <= 0) {
        error_ = std::string("cannot start ") + kSer2net;
        return;
    }
    // One deadline covers all the ports together, so more connections do not lengthen the longest
    // wait.
    const long long deadline = MonotonicMs() + kPatienceMs;
    for (std::size_t i = 0; i < served_.size(); ++i) {
        while (!Accepts(served_[i].Host, ports_[i])) {
            // A time-out of 0 only polls. Noticing an early end here avoids waiting out the whole
            // deadline, and keeping the status stops the destructor from signalling a process that
            // is gone.
            if ((status_ = WaitForChild(pid_, 0))) {
                error_ = "ser2net ended at start; see " + folder + "/ser2net.out";
                return;
            }
            if (MonotonicMs() >= deadline) {
                error_ = "ser2net does not serve " + Name(i) + " after " + std::to_string(kPatienceMs) + " ms";
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
}

Ser2netProcess::~Ser2netProcess()
{
    // A polite stop comes first; SIGKILL follows only when the child has not ended within the
    // default time-out.
    if (pid_ > 0 && !status_ && !Stop(SIGTERM)) Stop(SIGKILL);
}

std::string Ser2netProcess::WrittenPath(const std::string& folder, std::size_t i)
{
    return folder + "/ser2net-to-device-" + std::to_string(i) + ".bytes";
}

std::string Ser2netProcess::WrittenToDevice(std::size_t i) const
{
    std::ifstream file(WrittenPath(folder_, i), std::ios::binary);
    // A file that cannot be opened reads as an empty string, the same as a device that was sent
    // nothing.
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

std::string Ser2netProcess::Name(std::size_t i) const
{
    const Served& served = served_.at(i);
    const std::string host = served.Host.find(':') != std::string::npos ? "[" + served.Host + "]" : served.Host;
    return (served.Rfc2217 ? "rfc2217://" : "tcp://") + host + ":" + std::to_string(ports_.at(i));
}

std::optional<int> Ser2netProcess::Stop(int signal, int timeoutMs)
{
    // Once the end is known the stored status is returned again, since the system may have given
    // the process id to another process.
    if (pid_ <= 0 || status_) return status_;
    kill(pid_, signal);
    // On time-out status_ stays empty, so Stop can be called again with a stronger signal.
    status_ = WaitForChild(pid_, timeoutMs);
    return status_;
}

}  // namespace quillon::test
