#include "platform/sim/SimResources.h"
