#pragma once

#include <QtCore/QLoggingCategory>

// The remote configuration client logs to the category "kappel", enabled from info up.
Q_DECLARE_LOGGING_CATEGORY(lcKappel)
