#pragma once
// A loopback TCP server for tests: accepts on a system-chosen port and runs a handler for each
// connection on its own thread. Stop (or destruction) ends the accept loop and waits for the
// handlers.

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "tls_proxy/netutil/conn.h"

namespace tunnix::testing {

class TcpServer {
public:
    using Handler = std::function<void(netutil::ConnPtr)>;
    explicit TcpServer(Handler handler);
    ~TcpServer();

    int port() const { return port_; }
    int accepted() const { return accepted_.load(); }
    // Closes the listener and every connection it accepted, then waits for the handlers.
    void Stop();

private:
    Handler handler_;
    std::shared_ptr<netutil::Listener> listener_;
    int port_ = 0;
    std::atomic<int> accepted_{0};
    std::thread acceptThread_;
    std::mutex mu_;
    std::vector<std::thread> handlers_;
    std::vector<netutil::ConnPtr> conns_;
    bool stopped_ = false;
};

}  // namespace tunnix::testing
