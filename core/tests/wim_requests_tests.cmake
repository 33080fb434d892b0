# Tests of the server requests: the request base and its error codes, the send queue, the stored
# authorisation record and the request classes against canned replies and the local service.
add_library(core_wim_request_support STATIC wim_request_support.cpp)
target_include_directories(core_wim_request_support PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(core_wim_request_support PUBLIC core_test_support core_configuration_support tessary_testing tessary_messenger_service GTest::gtest)

tessary_test(wim_packet_test SOURCES wim_packet_test.cpp DEPS core_wim_request_support TIMEOUT 120)
tessary_test(wim_send_queue_test SOURCES wim_send_queue_test.cpp DEPS core_wim_request_support TIMEOUT 120)
tessary_test(wim_session_test SOURCES wim_session_test.cpp wim_qt_main.cpp DEPS core_wim_request_support NO_MAIN TIMEOUT 120)
tessary_test(wim_auth_record_test SOURCES wim_auth_record_test.cpp DEPS core_test_support tessary_testing)
tessary_test(wim_fetch_test SOURCES wim_fetch_test.cpp wim_qt_main.cpp DEPS core_wim_request_support NO_MAIN TIMEOUT 120)
tessary_test(wim_send_message_test SOURCES wim_send_message_test.cpp DEPS core_wim_request_support TIMEOUT 120)
tessary_test(wim_messenger_flow_test SOURCES wim_messenger_flow_test.cpp wim_qt_main.cpp DEPS core_wim_request_support NO_MAIN TIMEOUT 120)
tessary_test(wim_fortel_test SOURCES wim_fortel_test.cpp wim_qt_main.cpp DEPS core_wim_request_support NO_MAIN TIMEOUT 120)
tessary_test(wim_profile_requests_test SOURCES wim_profile_requests_test.cpp wim_qt_main.cpp DEPS core_wim_request_support NO_MAIN TIMEOUT 120)
tessary_test(wim_contacts_cache_test SOURCES wim_contacts_cache_test.cpp DEPS tessary_core)
tessary_test(wim_history_test SOURCES wim_history_test.cpp wim_qt_main.cpp DEPS core_wim_request_support NO_MAIN TIMEOUT 120)
tessary_test(wim_avatar_request_test SOURCES wim_avatar_request_test.cpp wim_qt_main.cpp DEPS core_wim_request_support NO_MAIN TIMEOUT 120)
