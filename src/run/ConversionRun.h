#pragma once

#include "platform/Host.h"

namespace talmerix {

// The whole run: banner, staging copy, conversion of NODELIST.TMP into TALMERIX.BBS, closing
// sequence, and the end of the process; then, when it ended with a report, the failure line
// of the reported error on standard error. Everything of the outside world comes from the
// host. Returns the exit status.
int ConversionRun(Host& host);

}  // namespace talmerix
