# Tests of content transfer: the records of metainfo and link metadata, the upload requests and
# engine, the asynchronous loader and the downloads.
tessary_test(loader_meta_test SOURCES loader_meta_test.cpp DEPS core_test_support)
tessary_test(core_sticker_cache_test SOURCES sticker_cache_test.cpp DEPS core_test_support)

# The local messenger service over HTTPS, a linked core and a session of its account.
add_library(core_transfer_test_support STATIC transfer_test_support.cpp transfer_test_main.cpp)
target_link_libraries(core_transfer_test_support PUBLIC core_wim_request_support tessary_messenger_service)

tessary_test(upload_request_test SOURCES upload_request_test.cpp DEPS core_transfer_test_support NO_MAIN TIMEOUT 120)
tessary_test(upload_engine_test SOURCES upload_engine_test.cpp DEPS core_transfer_test_support NO_MAIN TIMEOUT 180)
tessary_test(loader_bookkeeping_test SOURCES loader_bookkeeping_test.cpp DEPS core_test_support core_configuration_support)
tessary_test(download_file_test SOURCES download_file_test.cpp DEPS core_transfer_test_support NO_MAIN TIMEOUT 120)
tessary_test(download_metainfo_test SOURCES download_metainfo_test.cpp DEPS core_transfer_test_support NO_MAIN TIMEOUT 120)
tessary_test(download_file_sharing_test SOURCES download_file_sharing_test.cpp DEPS core_transfer_test_support NO_MAIN TIMEOUT 180)
tessary_test(wallpaper_loader_test SOURCES wallpaper_loader_test.cpp DEPS core_transfer_test_support NO_MAIN TIMEOUT 120)
