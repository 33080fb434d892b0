# Tests of content transfer: the records of metainfo and link metadata, the upload requests and
# engine, the asynchronous loader and the downloads.
tessary_test(loader_meta_test SOURCES loader_meta_test.cpp DEPS core_test_support)
