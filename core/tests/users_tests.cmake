# Contact and user messages: what each GUI message hands to the session engine, the requests'
# reading of the server's replies, and the whole path to the local messenger service.
tessary_test(im_users_test SOURCES im_users_test.cpp wim_qt_main.cpp DEPS core_wim_request_support NO_MAIN TIMEOUT 180)
tessary_test(core_registry_contacts_test SOURCES registry_contacts_test.cpp DEPS core_services_test_support NO_MAIN)
tessary_test(wim_users_packets_test SOURCES wim_users_packets_test.cpp wim_qt_main.cpp DEPS core_wim_request_support NO_MAIN TIMEOUT 120)
tessary_test(wim_subscriptions_test SOURCES wim_subscriptions_test.cpp DEPS tessary_core core_configuration_support)
