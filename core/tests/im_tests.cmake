# Tests of the session engine: request posting and recovery, sign-in and session, the event
# loop and sending, against scripted requests and the local messenger service.
tessary_test(im_requests_test SOURCES im_requests_test.cpp DEPS core_wim_request_support TIMEOUT 120)
tessary_test(im_session_test SOURCES im_session_test.cpp wim_qt_main.cpp DEPS core_wim_request_support NO_MAIN TIMEOUT 120)
tessary_test(im_fetch_loop_test SOURCES im_fetch_loop_test.cpp wim_qt_main.cpp DEPS core_wim_request_support NO_MAIN TIMEOUT 120)
tessary_test(im_account_test SOURCES im_account_test.cpp wim_qt_main.cpp DEPS core_wim_request_support NO_MAIN TIMEOUT 120)
tessary_test(im_messaging_test SOURCES im_messaging_test.cpp wim_qt_main.cpp DEPS core_wim_request_support NO_MAIN TIMEOUT 240)
tessary_test(im_pending_test SOURCES im_pending_test.cpp wim_qt_main.cpp DEPS core_wim_request_support NO_MAIN TIMEOUT 120)
tessary_test(im_history_test SOURCES im_history_test.cpp wim_qt_main.cpp DEPS core_wim_request_support NO_MAIN TIMEOUT 120)
tessary_test(im_faults_test SOURCES im_faults_test.cpp wim_qt_main.cpp DEPS core_wim_request_support NO_MAIN TIMEOUT 240)
# The run logs with the transfer library's own log switched on, as a user may have it.
tessary_test(im_logs_test SOURCES im_logs_test.cpp wim_qt_main.cpp DEPS core_wim_request_support NO_MAIN TIMEOUT 120 ENV QT_LOGGING_RULES=curl.info=true)
tessary_test(im_json_send_test SOURCES im_json_send_test.cpp wim_qt_main.cpp DEPS core_wim_request_support NO_MAIN TIMEOUT 120)
tessary_test(im_phone_login_test SOURCES im_phone_login_test.cpp DEPS core_wim_request_support TIMEOUT 120)
tessary_test(im_unavailable_test SOURCES im_unavailable_test.cpp wim_qt_main.cpp DEPS core_wim_request_support NO_MAIN TIMEOUT 120)
tessary_test(im_contacts_test SOURCES im_contacts_test.cpp wim_qt_main.cpp DEPS core_wim_request_support NO_MAIN TIMEOUT 120)
tessary_test(im_wallpapers_test SOURCES im_wallpapers_test.cpp wim_qt_main.cpp DEPS core_wim_request_support NO_MAIN TIMEOUT 120)
tessary_test(im_stickers_test SOURCES im_stickers_test.cpp wim_qt_main.cpp DEPS core_wim_request_support NO_MAIN TIMEOUT 120)
tessary_test(im_message_reports_test SOURCES im_message_reports_test.cpp wim_qt_main.cpp DEPS core_wim_request_support NO_MAIN TIMEOUT 120)
