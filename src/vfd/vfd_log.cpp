/*
 * Defines the viewer's log category, with debug messages off by default.
 */
#include "vfd/vfd_log.h"

Q_LOGGING_CATEGORY(lcVfd, "kavelo.vfd", QtInfoMsg)
