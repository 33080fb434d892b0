#include "libkappel/src/kappel_impl/kappel_log.h"

Q_LOGGING_CATEGORY(lcKappel, "kappel", QtInfoMsg)
