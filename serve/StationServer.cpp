#include "serve/StationServer.h"

#include <httplib.h>

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

#include "station/PageAssets.h"

namespace quillon::serve {

namespace {

// httplib's own pool queues every accepted connection without bound. This one has a
// fixed number of threads and a bounded queue: when it is full, the thread that accepts
// connections waits, the system's listen backlog fills and later connections wait there
// or are refused, so a flood holds no more descriptors or memory than these bounds.
class BoundedPool : public httplib::TaskQueue {
public:
    BoundedPool(unsigned threads, unsigned queued) : queued_(queued)
    {
        for (unsigned each = 0; each < threads; ++each) threads_.emplace_back([this] { Work(); });
    }
    ~BoundedPool() override { shutdown(); }

    void enqueue(std::function<void()> task) override
    {
        std::unique_lock lock(lock_);
        room_.wait(lock, [this] { return tasks_.size() < queued_ || stopping_; });
        tasks_.push_back(std::move(task));
        work_.notify_one();
    }

    void shutdown() override
    {
        {
            std::lock_guard lock(lock_);
            if (stopping_ && threads_.empty()) return;
            stopping_ = true;
        }
        work_.notify_all();
        room_.notify_all();
        for (std::thread& thread : threads_) thread.join();
        threads_.clear();
    }

private:
    void Work()
    {
        while (true) {
            std::function<void()> task;
            {
                std::unique_lock lock(lock_);
                work_.wait(lock, [this] { return !tasks_.empty() || stopping_; });
                // What was accepted is served to its end (each closes its connection).
                if (tasks_.empty()) return;
                task = std::move(tasks_.front());
                tasks_.pop_front();
                room_.notify_one();
            }
            task();
        }
    }

    unsigned queued_;
    std::mutex lock_;
    std::condition_variable work_;
    std::condition_variable room_;
    std::deque<std::function<void()>> tasks_;
    std::vector<std::thread> threads_;
    bool stopping_ = false;
};

std::vector<std::string> MachineNames()
{
    std::vector<std::string> names;
    char name[256] = {};
    if (gethostname(name, static_cast<int>(sizeof name - 1)) == 0 && name[0] != '\0') {
        names.emplace_back(name);
        const std::string full(name);
        // The host name without its domain, as a user may type it.
        if (const std::size_t dot = full.find('.'); dot != std::string::npos && dot > 0)
            names.push_back(full.substr(0, dot));
    }
    return names;
}

std::uint64_t RecordNumber(const std::string& digits)
{
    std::uint64_t number = 0;
    for (char digit : digits) number = number * 10 + static_cast<std::uint64_t>(digit - '0');
    return number;
}

void Refuse(httplib::Response& response, int status, const std::string& text)
{
    response.status = status;
    response.set_content(text + "\n", "text/plain; charset=utf-8");
}

}  // namespace

struct StationServer::Private {
    station::StationHub& Hub;
    station::AccessRules Rules;
    ServerLimits Limits;
    httplib::Server Server;
    std::thread Listener;
    std::uint16_t Port = 0;

    Private(station::StationHub& hub, station::AccessRules rules, ServerLimits limits)
        : Hub(hub), Rules(std::move(rules)), Limits(limits)
    {
    }
    void Routes();
};

void StationServer::Private::Routes()
{
    Server.new_task_queue = [limits = Limits] { return new BoundedPool(limits.Threads, limits.QueuedConnections); };
    Server.set_keep_alive_max_count(Limits.KeepAliveRequests);
    Server.set_keep_alive_timeout(Limits.KeepAliveSeconds);
    Server.set_read_timeout(Limits.ReadSeconds, 0);
    Server.set_write_timeout(Limits.WriteSeconds, 0);
    Server.set_payload_max_length(Limits.PayloadBytes);
    // What the system holds for a connection's reader is bounded too (an accepted socket
    // takes its buffer sizes from the listening one): a reader that takes nothing soon
    // blocks the stream's writes, which then time out and drop it.
    Server.set_socket_options([bytes = static_cast<int>(Limits.SendBufferBytes)](socket_t socket) {
        httplib::default_socket_options(socket);
        setsockopt(socket, SOL_SOCKET, SO_SNDBUF, reinterpret_cast<const char*>(&bytes), sizeof bytes);
    });
    // Every answer: not kept by caches (the page is live), not framed by another site,
    // its type as said, scripts and styles from this server alone, and no address sent on.
    Server.set_default_headers({{"Cache-Control", "no-store"},
                                {"X-Content-Type-Options", "nosniff"},
                                {"X-Frame-Options", "DENY"},
                                {"Content-Security-Policy", "default-src 'self'; frame-ancestors 'none'"},
                                {"Referrer-Policy", "no-referrer"}});

    Server.set_pre_routing_handler([this](const httplib::Request& request, httplib::Response& response) {
        const std::string token = request.has_param("token") ? request.get_param_value("token") : std::string();
        switch (station::Judge(Rules, request.method, request.get_header_value("Host"), token)) {
        case 0:
            return httplib::Server::HandlerResponse::Unhandled;
        case 405:
            response.set_header("Allow", "GET");
            Refuse(response, 405, "The station's page is read-only: GET only.");
            break;
        case 421:
            Refuse(response, 421, "Not served under this name.");
            break;
        default:
            Refuse(response, 403, "This address needs the token the station printed at start.");
            break;
        }
        return httplib::Server::HandlerResponse::Handled;
    });

    for (const station::PageAsset& asset : station::PageAssets()) {
        const std::string type = std::string(asset.Type) + "; charset=utf-8";
        Server.Get(std::string(asset.Path), [asset, type](const httplib::Request&, httplib::Response& response) {
            response.set_content(asset.Body.data(), asset.Body.size(), type.c_str());
        });
    }
    Server.Get("/state", [this](const httplib::Request&, httplib::Response& response) {
        response.set_content(Hub.Snapshot(), "application/json");
    });
    Server.Get("/records.csv", [this](const httplib::Request&, httplib::Response& response) {
        response.set_header("Content-Disposition", "attachment; filename=\"station-records.csv\"");
        response.set_content(station::RecordsCsv(Hub.AllRecords()), "text/csv; charset=utf-8");
    });
    Server.Get("/records.jsonl", [this](const httplib::Request&, httplib::Response& response) {
        response.set_header("Content-Disposition", "attachment; filename=\"station-records.jsonl\"");
        response.set_content(station::RecordsJsonLines(Hub.AllRecords()), "application/x-ndjson; charset=utf-8");
    });
    // A trace by its record's number alone: no part of a request names a file.
    Server.Get(R"(/records/([0-9]{1,12})/trace)", [this](const httplib::Request& request, httplib::Response& response) {
        const auto trace = Hub.Trace(RecordNumber(request.matches[1]));
        if (!trace) return Refuse(response, 404, "No trace is held for this record.");
        response.set_content(*trace, "text/plain; charset=utf-8");
    });
    Server.Get("/events", [this](const httplib::Request&, httplib::Response& response) {
        std::shared_ptr<station::EventStream> stream = Hub.Subscribe();
        if (!stream) {
            response.set_header("Retry-After", "5");
            return Refuse(response, 503, "As many readers as the station serves are reading.");
        }
        response.set_header("X-Accel-Buffering", "no");
        const double ping = Limits.StreamPingSeconds;
        const double gather = Limits.StreamGatherSeconds;
        auto started = std::make_shared<bool>(false);
        response.set_chunked_content_provider(
            "text/event-stream",
            [stream, ping, gather, started](std::size_t, httplib::DataSink& sink) {
                // A browser that lost the program comes back within a second.
                if (!*started) {
                    *started = true;
                    static const std::string kRetry = "retry: 1000\n\n";
                    if (!sink.write(kRetry.data(), kRetry.size())) return false;
                }
                const auto due = stream->Next(ping, gather);
                if (!due) return false;  // dropped for falling behind, or the server stops
                if (due->empty()) {
                    static const std::string kPing = ": still here\n\n";
                    return sink.write(kPing.data(), kPing.size());
                }
                std::string text;
                for (const auto& message : *due) text += *message;
                return sink.write(text.data(), text.size());
            },
            [this, stream](bool) { Hub.Unsubscribe(stream); });
    });
    Server.set_error_handler([](const httplib::Request&, httplib::Response& response) {
        if (response.status == 404 && response.body.empty()) Refuse(response, 404, "Nothing here.");
    });
}

std::unique_ptr<StationServer> StationServer::Start(station::StationHub& hub, station::AccessRules rules,
                                                    ServerLimits limits, std::string& error)
{
    if (rules.MachineNames.empty()) rules.MachineNames = MachineNames();
    auto state = std::make_unique<Private>(hub, std::move(rules), limits);
    state->Routes();
    const station::ServeAddress& address = state->Rules.Address;
    if (address.Port == 0) {
        const int port = state->Server.bind_to_any_port(address.Host);
        if (port <= 0) {
            error = "cannot serve the station's page on " + station::UrlHost(address.Host, address.Ipv6, 0);
            return nullptr;
        }
        state->Port = static_cast<std::uint16_t>(port);
    } else {
        if (!state->Server.bind_to_port(address.Host, address.Port)) {
            error = "cannot serve the station's page on " + station::UrlHost(address.Host, address.Ipv6, address.Port) +
                    ": the port is taken, or the address is not this machine's";
            return nullptr;
        }
        state->Port = address.Port;
    }
    state->Rules.Port = state->Port;
    Private* raw = state.get();
    state->Listener = std::thread([raw] { raw->Server.listen_after_bind(); });
    return std::unique_ptr<StationServer>(new StationServer(std::move(state)));
}

StationServer::StationServer(std::unique_ptr<Private> state) : state_(std::move(state)) {}

StationServer::~StationServer()
{
    state_->Hub.Close();
    state_->Server.stop();
    if (state_->Listener.joinable()) state_->Listener.join();
}

std::uint16_t StationServer::Port() const
{
    return state_->Port;
}

std::string StationServer::Url() const
{
    const station::ServeAddress& address = state_->Rules.Address;
    // Served on every address: the machine's name, which another machine can open (and
    // the Host check takes), rather than an address that names none.
    const bool every = address.Host == (address.Ipv6 ? "::" : "0.0.0.0");
    const std::vector<std::string>& names = state_->Rules.MachineNames;
    std::string url = "http://" +
                      (every && !names.empty() ? names.front() + ":" + std::to_string(state_->Port)
                                               : station::UrlHost(address.Host, address.Ipv6, state_->Port)) +
                      "/";
    if (!state_->Rules.Token.empty()) url += "?token=" + state_->Rules.Token;
    return url;
}

}  // namespace quillon::serve
