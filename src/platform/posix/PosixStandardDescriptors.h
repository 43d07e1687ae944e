#pragma once

namespace talmerix {

// Opens each of descriptors 0, 1 and 2 that is closed on /dev/null, as the standard tools do,
// so that no file the program opens later takes one of those numbers and receives what is
// meant for standard output. Called before anything else is opened. When /dev/null cannot be
// opened nothing could be written safely: the process ends at once with status 255, that of
// a failure of the machinery.
void openClosedStandardDescriptors();

}  // namespace talmerix
