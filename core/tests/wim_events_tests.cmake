# Tests of the server events, the records read from the service and the contact list.
tessary_test(wim_events_test SOURCES wim_events_test.cpp DEPS core_test_support)
