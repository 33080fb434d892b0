# Contact and user messages: what each GUI message hands to the session engine, the requests'
# reading of the server's replies, and the whole path to the local messenger service.
tessary_test(im_users_test SOURCES im_users_test.cpp wim_qt_main.cpp DEPS core_wim_request_support NO_MAIN TIMEOUT 180)
