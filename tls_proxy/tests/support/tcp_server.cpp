#include "tls_proxy/tests/support/tcp_server.h"

#include <stdexcept>

namespace tunnix::testing {

TcpServer::TcpServer(Handler handler) : handler_(std::move(handler)) {
    auto [listener, err] = netutil::Listener::Listen("127.0.0.1", 0);
    if (err) throw std::runtime_error(err.text());
    listener_ = std::move(listener);
    port_ = listener_->Port();
    acceptThread_ = std::thread([this] {
        for (;;) {
            auto [conn, err] = listener_->Accept();
            if (err) return;
            ++accepted_;
            std::lock_guard lock(mu_);
            if (stopped_) {
                conn->Close();
                return;
            }
            conns_.push_back(conn);
            handlers_.emplace_back([this, conn] { handler_(conn); });
        }
    });
}

TcpServer::~TcpServer() { Stop(); }

void TcpServer::Stop() {
    {
        std::lock_guard lock(mu_);
        if (stopped_) return;
        stopped_ = true;
        for (auto& c : conns_) c->Close();
    }
    listener_->Close();
    acceptThread_.join();
    for (auto& t : handlers_) t.join();
}

}  // namespace tunnix::testing
