// spihost convert: every picture of files, folders and archives out as PNG, through the plug-ins
// of one folder, on every core. See convert.cpp.
#pragma once

#include <string>
#include <vector>

namespace spihost {

// The arguments after "convert"; returns the exit status (0 all done, 1 something failed,
// 2 a usage error).
int runConvert(const std::vector<std::string>& args);

} // namespace spihost
