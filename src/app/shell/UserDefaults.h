#pragma once

// The remembered choices live with what every page shares, since pages set them too.
#include "screens/common/UserDefaults.h"
