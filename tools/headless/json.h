// The kit's calls in the runner's output.
#pragma once

#include "replay/replay.h"

namespace headless {

// The kit calls recorded since they were last forgotten, as the key "calls".
void writeCalls(replay::Json& json);

} // namespace headless
