#pragma once
// The station's page served over HTTP (cpp-httplib) on threads of its own: the page and
// its assets as built into the program, the event stream, the snapshot, the records as
// CSV and JSON lines, a record's trace by its number; nothing else, and nothing from a
// file. It reads only the hub, which the run's loop feeds without waiting for it, so a
// slow, stalled or hostile reader cannot hold a board up. Every request is judged first
// (station/StationAccess.h: GET only, the Host, the token). Its threads, connections,
// requests and queues are bounded.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "station/StationAccess.h"
#include "station/StationHub.h"

namespace quillon::serve {

struct ServerLimits {
    unsigned Threads = 12;           // requests served at once (an event stream holds one)
    unsigned QueuedConnections = 8;  // accepted connections waiting for a thread; then the
                                     // server accepts no more until one is free
    unsigned KeepAliveRequests = 20;
    unsigned KeepAliveSeconds = 5;
    unsigned ReadSeconds = 5;   // a request that stalls longer is dropped
    unsigned WriteSeconds = 5;  // a reader that takes nothing for longer is dropped
    std::size_t PayloadBytes = 1024;
    std::size_t SendBufferBytes = 16 << 10;  // the system's buffer for what a reader has not taken
    double StreamPingSeconds = 15;           // a comment on an idle stream, so a lost reader is noticed
    // How long a stream gathers the changes that follow one before it writes them, in one
    // write: a gang's boards change many times a second, a reader sees no difference.
    double StreamGatherSeconds = 0.01;
};

class StationServer {
public:
    // Serves the hub on the rules' address (for port 0, one the system picks); nothing,
    // with `error` saying why, when the address cannot be served.
    static std::unique_ptr<StationServer> Start(station::StationHub& hub, station::AccessRules rules,
                                                ServerLimits limits, std::string& error);
    ~StationServer();  // stops serving: the streams end, the threads are joined
    StationServer(const StationServer&) = delete;
    StationServer& operator=(const StationServer&) = delete;

    std::uint16_t Port() const;
    // The page's address as a user opens it: "http://127.0.0.1:8080/", with "?token=..."
    // when one is asked; served on every address, under the machine's name.
    std::string Url() const;

    struct Private;

private:
    explicit StationServer(std::unique_ptr<Private> state);
    std::unique_ptr<Private> state_;
};

}  // namespace quillon::serve
