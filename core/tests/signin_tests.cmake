# Sign-in and session messages, dialog-state and search requests of the GUI.
tessary_test(core_signin_handlers_test SOURCES signin_handlers_test.cpp
  DEPS core_services_test_support core_configuration_support NO_MAIN TIMEOUT 120)
tessary_test(core_signin_service_test SOURCES signin_service_test.cpp wim_qt_main.cpp
  DEPS core_wim_request_support NO_MAIN TIMEOUT 180)
tessary_test(core_registry_dialogs_test SOURCES registry_dialogs_test.cpp DEPS core_services_test_support NO_MAIN)
tessary_test(core_registry_stickers_test SOURCES registry_stickers_test.cpp DEPS core_services_test_support NO_MAIN)
# The network encryption mode and the local GOST proxy (the stand-in proxy program).
tessary_test(core_services_encryption_mode_test SOURCES services_encryption_mode_test.cpp
  DEPS core_services_test_support NO_MAIN TIMEOUT 120)
add_dependencies(core_services_encryption_mode_test tessary-fake-gost-proxy)
