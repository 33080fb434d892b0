// The shared library's own unit; its interface comes from the linked library objects.
#include "enhancement/enh/c_api/c_enh.h"
