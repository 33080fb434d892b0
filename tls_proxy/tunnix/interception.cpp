#include "tls_proxy/tunnix/interception.h"

#include "tls_proxy/base/task.h"
#include "tls_proxy/tunnix/http_message.h"

namespace tunnix {

std::string BuildLocalAnswer(const ReplacementContent& content) {
    std::string out = "HTTP/1.1 200 OK\r\n";
    for (const std::string& line : content.Headers) out += line + "\r\n";
    out += Format("Content-Length: %d\r\n\r\n", content.Body.size());
    out += content.Body;
    return out;
}

bool incrementResponseCounter(asyncutil::CountingStateFlow& counter, const logger::Record& log) {
    if (Error e = counter.Increment()) {
        // The counter is closed only when the connection ends: the client has gone after its
        // answers, which is a normal end.
        if (e.Is(ErrorKind::Closed))
            log.With("error", e).Info("Failed to deliver next response");
        else
            log.With("error", e).Error("Failed to deliver next response");
        return false;
    }
    return true;
}

bool answerUpstreamNotAvailable(netutil::Conn& client, InterceptionState& state, const logger::Record& log) {
    int64_t pending;
    {
        std::lock_guard forward(state.forwardMu);
        pending = state.pendingRequests.exchange(0);
        std::lock_guard lock(state.forwardedMu);
        state.forwardedHead.clear();
    }
    if (pending <= 0) {
        if (state.clientDone->Released()) {
            log.Info("skip writing HTTP 591 response: client disconnected");
            return false;
        }
        log.Info("skip writing HTTP 591 response: no active upstream requests");
        return true;
    }
    for (int64_t i = 0; i < pending; ++i) {
        log.Info("write HTTP 591 response");
        if (Error e = client.Write(kUpstreamNotAvailableAnswer).err) {
            log.With("error", e).Error("failed to write HTTP 591 response to client");
            return false;
        }
        if (!incrementResponseCounter(*state.responseCounter, log)) return false;
    }
    return true;
}

namespace {

// The stream ended between two messages: no byte of a next message had arrived.
bool IsCleanEnd(const Error& e) { return e.Is(ErrorKind::EndOfStream) && e.text() == Error::EndOfStream().text(); }

// Answers up to this size are read whole before they are forwarded; larger ones are streamed.
constexpr size_t kWholeMessageLimit = 1 << 20;
constexpr size_t kStreamPiece = 16 * 1024;

void logBodyFailure(const logger::Record& log, const HttpHead& head, const Error& e) {
    log.With("status", head.status)
        .With("content-length", head.contentLength ? static_cast<int64_t>(*head.contentLength) : int64_t{-1})
        .With("error", e)
        .Error("failed to read response body");
}

void responseTask(const netutil::ConnPtr& client, const netutil::ConnPtr& upstream, InterceptionState& state,
                  const logger::Record& log) {
    HttpMessageReader reader(*upstream, HttpMessageReader::Kind::Response);
    // Whether the oldest request still waiting for its answer was a HEAD request.
    auto answersHead = [&state] {
        std::lock_guard lock(state.forwardedMu);
        return !state.forwardedHead.empty() && state.forwardedHead.front();
    };
    for (uint64_t j = 0;;) {
        if (Error e = reader.ReadHead(answersHead)) {
            // Between answers, with none awaited, the upstream or this side closing the stream
            // is the normal end of the connection.
            if (state.pendingRequests.load() <= 0 &&
                (IsCleanEnd(e) || e.Is(ErrorKind::Closed) || state.clientDone->Released()))
                log.With("error", e).Info("Response stream ended");
            else
                log.With("error", e).Error("failed to read response");
            reader.Discard();
            if (!answerUpstreamNotAvailable(*client, state, log)) return;
            continue;
        }
        if (Error e = reader.ReadBody(kWholeMessageLimit)) {
            logBodyFailure(log, reader.Head(), e);
            reader.Discard();
            if (!answerUpstreamNotAvailable(*client, state, log)) return;
            continue;
        }
        std::string raw = reader.TakeRaw();
        const HttpHead& head = reader.Head();
        const bool streamed = !reader.Done();
        // The answer leaves first; its log line is written while the client reads it.
        Error writeErr = client->Write(raw).err;
        log.With("status", Format("%d %s", head.status, head.reason))
            .With("bytes", raw.size())
            .With("index", j)
            .With("streamed", streamed)
            .Info("forwarding raw response");
        if (writeErr) {
            log.With("error", writeErr).Error("failed to write response");
            return;
        }
        // A large body is passed on piece by piece as it arrives, so the client does not wait
        // for the whole of it and memory stays bounded. Once part of an answer has left, a
        // failure can only end the connection.
        while (!reader.Done()) {
            if (Error e = reader.ReadBody(kStreamPiece)) {
                logBodyFailure(log, head, e);
                return;
            }
            std::string piece = reader.TakeRaw();
            if (Error e = client->Write(piece).err) {
                log.With("error", e).Error("failed to write response");
                return;
            }
        }
        // An interim answer precedes the final answer to the same request; it is passed on
        // but neither ends the request nor counts as its response.
        if (reader.IsInterim()) continue;
        {
            std::lock_guard lock(state.forwardedMu);
            if (!state.forwardedHead.empty()) state.forwardedHead.pop_front();
        }
        ++j;
        state.pendingRequests.fetch_sub(1);
        if (!incrementResponseCounter(*state.responseCounter, log)) return;
        if (!head.keepAlive) {
            log.Info("Connection: close from server");
            return;
        }
    }
}

// Waits until `count` responses have been delivered (true) or no more can be (false).
bool waitForResponses(asyncutil::CountingStateFlow& counter, uint64_t count) {
    auto subscription = counter.Collect();
    bool reached = false;
    while (auto delivered = subscription->Receive()) {
        if (*delivered >= count) {
            reached = true;
            break;
        }
    }
    counter.Unsubscribe(subscription);
    return reached;
}

}  // namespace

void wrappedResponseCopy(netutil::ConnPtr client, netutil::ConnPtr upstream, std::shared_ptr<InterceptionState> state,
                         logger::Record log) {
    Go([client, upstream, state, log] {
        responseTask(client, upstream, *state, log);
        upstream->Close();
        client->Close();
        // No further answer can reach the client: a side waiting for its turn stops waiting.
        state->responseCounter->Close();
    });
}

void wrappedReplacingRequestCopy(netutil::ConnPtr upstream, netutil::ConnPtr client,
                                 std::shared_ptr<InterceptionState> state, DomainEntryPtr entry, logger::Record log) {
    HttpMessageReader reader(*client, HttpMessageReader::Kind::Request);
    for (uint64_t i = 0;; ++i) {
        Error readErr = reader.ReadHead();
        if (!readErr) readErr = reader.ReadBody();
        if (readErr) {
            // The client closing between requests, or the connection closed by this side, is
            // the normal end.
            if (IsCleanEnd(readErr) || readErr.Is(ErrorKind::Closed))
                log.With("error", readErr).Info("Request stream ended");
            else
                log.With("error", readErr).Error("failed to read request");
            return;
        }
        std::string raw = reader.TakeRaw();
        const HttpHead& request = reader.Head();

        const replaceEntry* rule = entry->FindRuleForPath(request.target);
        std::optional<ReplacementContent> local;
        if (rule && rule->Mode == kModeFsResponse) {
            auto [content, err] = entry->FindReplacementForPath(*rule, log);
            if (err)
                log.With("error", err).Error("failed to get replacement content for fs_response, falling back to passthrough");
            else
                local = std::move(content);
        }
        // Logged once the request is on its way, off the path of its answer.
        auto logRequest = [&] {
            log.With("index", i)
                .With("isReplaced", local.has_value())
                .With("method", request.method)
                .With("path", DecodedPath(request.target))
                .With("bytes", raw.size())
                .Info("Request");
        };

        if (local) {
            logRequest();
            std::string answer = BuildLocalAnswer(*local);
            // Earlier answers leave first.
            if (waitForResponses(*state->responseCounter, i)) {
                if (Error e = client->Write(answer).err) {
                    log.With("error", e).Error("failed to write response");
                    return;
                }
                if (!incrementResponseCounter(*state->responseCounter, log)) return;
            }
        } else {
            Error writeErr;
            {
                std::lock_guard forward(state->forwardMu);
                {
                    std::lock_guard lock(state->forwardedMu);
                    state->forwardedHead.push_back(request.method == "HEAD");
                }
                writeErr = upstream->Write(raw).err;
                if (writeErr) {
                    std::lock_guard lock(state->forwardedMu);
                    if (!state->forwardedHead.empty()) state->forwardedHead.pop_back();
                } else {
                    state->pendingRequests.fetch_add(1);
                }
            }
            logRequest();
            if (writeErr) {
                log.With("error", writeErr).Error("failed to write request");
                if (Error w = client->Write(kUpstreamNotAvailableAnswer).err) {
                    log.With("error", w).Error("failed to write HTTP 591 response to client");
                    return;
                }
                if (!incrementResponseCounter(*state->responseCounter, log)) return;
                continue;
            }
        }
        if (!request.keepAlive) {
            log.Info("Connection: close");
            // The answers still outstanding reach the client before the connection ends.
            waitForResponses(*state->responseCounter, i + 1);
            return;
        }
    }
}

void RunInterception(netutil::ConnPtr client, netutil::ConnPtr upstream, DomainEntryPtr entry, const logger::Record& log) {
    auto state = std::make_shared<InterceptionState>();
    wrappedResponseCopy(client, upstream, state, log);
    wrappedReplacingRequestCopy(upstream, client, state, std::move(entry), log);
    state->clientDone->Release();
    state->responseCounter->Close();
}

}  // namespace tunnix
