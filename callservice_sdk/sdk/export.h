#pragma once

// The library is built with hidden symbols; only what carries QUENNET_API is exported.
#define QUENNET_API __attribute__((visibility("default")))
