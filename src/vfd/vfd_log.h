#pragma once

#include <QLoggingCategory>

// The viewer's diagnostics ("Rcv=%d"); off unless QT_LOGGING_RULES turns kavelo.vfd on.
Q_DECLARE_LOGGING_CATEGORY(lcVfd)
