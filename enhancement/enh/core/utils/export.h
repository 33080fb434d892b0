#pragma once

// Marks the library's public classes and functions; everything else stays hidden.
#define ENH_EXPORT __attribute__((visibility("default")))
