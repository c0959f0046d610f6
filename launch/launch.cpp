#include "launch.h"

// Filled in by the launching work.
