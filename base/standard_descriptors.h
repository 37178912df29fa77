// A program started with standard input, output or error closed would hand those numbers to
// the first files it opens, and its messages would go into them.
#pragma once

namespace base {

// Opens each of descriptors 0, 1 and 2 that is closed on /dev/null. Called first in main.
void OpenClosedStandardDescriptors();

}  // namespace base
