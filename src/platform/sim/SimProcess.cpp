/*
 * Records each launch request, even one set to fail, and returns the preset result.
 */
#include "platform/sim/SimProcess.h"

namespace kestro {

bool SimProcess::launch(const std::string& exe, const std::vector<std::string>& arguments) {
    launches.push_back({exe, arguments});
    return launchResult;
}

}  // namespace kestro
