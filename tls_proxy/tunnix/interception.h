#pragma once
// Interception mode: the client's requests inside the tunnel are read one by one; those that
// match a rule are answered from local files, the others are forwarded to the upstream, and
// all answers leave in the order of the requests.

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>

#include "tls_proxy/asyncutil/state_flow.h"
#include "tls_proxy/channel/latest_value_channel.h"
#include "tls_proxy/logger/logger.h"
#include "tls_proxy/netutil/conn.h"
#include "tls_proxy/tunnix/replace_map.h"

namespace tunnix {

inline constexpr const char* kUpstreamNotAvailableAnswer =
    "HTTP/1.1 591 Upstream Not Available\r\nContent-Length: 0\r\n\r\n";

// What the two sides of one intercepted connection share.
struct InterceptionState {
    // Responses delivered to the client so far, whatever their source.
    std::shared_ptr<asyncutil::CountingStateFlow> responseCounter = std::make_shared<asyncutil::CountingStateFlowImpl>();
    // Requests written to the upstream and not yet answered.
    std::atomic<int64_t> pendingRequests{0};
    // Released when the connection's handling ends.
    std::shared_ptr<channel::Signal> clientDone = std::make_shared<channel::Signal>();

    // Whether each forwarded request, oldest first, was a HEAD request: its answer has no
    // body whatever its header says.
    std::mutex forwardedMu;
    std::deque<bool> forwardedHead;
    // Held across writing a request upstream and counting it as pending, and across taking
    // the pending count after an upstream failure: a request whose write has just succeeded
    // is always counted before the count is taken, so it cannot go unanswered.
    std::mutex forwardMu;
};

// The exact bytes of a local answer.
std::string BuildLocalAnswer(const ReplacementContent& content);

bool incrementResponseCounter(asyncutil::CountingStateFlow& counter, const logger::Record& log);

// Answers every pending request with 591; false when the response task is to end.
bool answerUpstreamNotAvailable(netutil::Conn& client, InterceptionState& state, const logger::Record& log);

// Starts the response task: forwards upstream answers to the client in order.
void wrappedResponseCopy(netutil::ConnPtr client, netutil::ConnPtr upstream, std::shared_ptr<InterceptionState> state,
                         logger::Record log);

// The request side; returns when the request stream ends.
void wrappedReplacingRequestCopy(netutil::ConnPtr upstream, netutil::ConnPtr client,
                                 std::shared_ptr<InterceptionState> state, DomainEntryPtr entry, logger::Record log);

// Both sides over one client stream and one on-demand upstream; returns when the request side
// ends, after the shared state has been released and closed.
void RunInterception(netutil::ConnPtr client, netutil::ConnPtr upstream, DomainEntryPtr entry, const logger::Record& log);

}  // namespace tunnix
