#pragma once

#include <cxxabi.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <typeinfo>

#include <boost/signals2/signal.hpp>

#include "callservice_sdk/runtime/event_processor.h"
#include "callservice_sdk/runtime/log_line.h"
#include "callservice_sdk/sdk/data_events.h"
#include "callservice_sdk/sdk/request_events.h"

namespace calls::sdk {

template <typename E>
using Callback = std::function<void(const E&)>;

template <typename E>
using EventSignal = boost::signals2::signal<void(std::shared_ptr<E>)>;

inline std::string typeName(const std::type_info& type)
{
    int status = 0;
    char* demangled = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
    std::string name = status == 0 && demangled ? demangled : type.name();
    std::free(demangled);
    return name;
}

// What a slot needs of its hub: the processor that runs host callbacks.
struct CallbackProcessorHolder {
    explicit CallbackProcessorHolder(ICallbackProcessor* processor) : callbackProcessor(processor) {}
    ICallbackProcessor* const callbackProcessor;
};

// The functor a hub signal holds for one subscription: an asynchronous slot posts a copy of the
// callback with the shared event to the callback processor; a synchronous one runs it at once.
template <typename E>
class CallbackSlot {
public:
    CallbackSlot(const CallbackProcessorHolder* signals, Callback<E> callback, bool async)
        : m_signals(signals), m_callback(std::move(callback)), m_async(async)
    {
    }

    void operator()(std::shared_ptr<E> event) const
    {
        Callback<E> callback = m_callback;
        if (m_async) {
            ICallbackProcessor* processor = m_signals->callbackProcessor;
            processor->push(Task([callback = std::move(callback), event = std::move(event)]() {
                invoke(callback, true, event);
            }));
        } else {
            invoke(callback, false, std::move(event));
        }
    }

private:
    static void invoke(const Callback<E>& callback, bool async, std::shared_ptr<E> event)
    {
        try {
            callback(*event);
        } catch (...) {
            SDK_LOG(Error, "operator ()") << typeName(typeid(E)) << " callback failed";
            logException(async ? "failed to dispatch a callback async." : "failed to dispatch a callback sync.");
        }
    }

    const CallbackProcessorHolder* m_signals;
    Callback<E> m_callback;
    bool m_async;
};

// One signal per event type, all posting host callbacks to one callback processor.
template <typename... Es>
class EventSignalHub : public CallbackProcessorHolder {
public:
    explicit EventSignalHub(ICallbackProcessor* processor) : CallbackProcessorHolder(processor) {}
    EventSignalHub(const EventSignalHub&) = delete;
    EventSignalHub& operator=(const EventSignalHub&) = delete;

    template <typename E>
    void connect(Callback<E> callback, bool async)
    {
        signal<E>().connect(CallbackSlot<E>(this, std::move(callback), async));
    }

    template <typename E>
    void emit(E event)
    {
        signal<E>()(std::make_shared<E>(std::move(event)));
    }

private:
    template <typename E>
    EventSignal<E>& signal()
    {
        return std::get<EventSignal<E>>(m_signals);
    }

    std::tuple<EventSignal<Es>...> m_signals;
};

// Request events built from the unary RPCs.
class ApiEventSignals
    : public EventSignalHub<ResumeCallRequestEvent, HoldCallRequestEvent, SendDiagnosticsReportRequestEvent,
                            ChangeHandStateRequestEvent, ChangeVisiblePageRequestEvent, CallMetadataEvent, ConfigEvent,
                            ProcessIncomingCallRequestEvent, EndCallRequestEvent, ChangeMediaSettingsRequestEvent,
                            ChangeMyMediaRequestEvent, ChangeCallWindowRequestEvent, NewCallRequestEvent,
                            LogoutRequestEvent, LoginRequestEvent> {
public:
    using EventSignalHub::EventSignalHub;
};

// Data events built from the client's answers on the data channel.
class DataEventSignals
    : public EventSignalHub<ContactListClosedDataEvent, ContactListPageErrorDataEvent, ContactListPageDataEvent,
                            UsersAvatarsDataEvent, UsersInfoDataEvent, CallTokenDataEvent> {
public:
    using EventSignalHub::EventSignalHub;
};

} // namespace calls::sdk
