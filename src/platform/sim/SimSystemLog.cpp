#include "platform/sim/SimSystemLog.h"
