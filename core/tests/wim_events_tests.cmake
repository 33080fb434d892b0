# Tests of the server events, the records read from the service and the contact list.
tessary_test(wim_events_test SOURCES wim_events_test.cpp DEPS core_test_support)
tessary_test(wim_my_info_test SOURCES wim_my_info_test.cpp DEPS core_test_support)
tessary_test(wim_gallery_test SOURCES wim_gallery_test.cpp DEPS core_test_support)
tessary_test(contact_list_test SOURCES contact_list_test.cpp DEPS core_test_support core_configuration_support)
tessary_test(wim_history_reply_test SOURCES wim_history_reply_test.cpp DEPS core_test_support)
tessary_test(wim_task_test SOURCES wim_task_test.cpp DEPS core_test_support)
tessary_test(wim_events_dlg_state_test SOURCES wim_events_dlg_state_test.cpp DEPS core_test_support)
tessary_test(wim_events_service_test SOURCES wim_events_service_test.cpp DEPS core_test_support tessary_messenger_service)
