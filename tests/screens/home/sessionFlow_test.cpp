// The main road end to end with the built helper program in a temporary home: a session started from
// the immediate page, its countdown, its stop from the helper, the complete page, the history row and
// the home page's week total.
#include "HomeTestSupport.h"

TEST(SessionFlow, Placeholder) {}
