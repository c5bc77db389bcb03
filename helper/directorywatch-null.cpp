// watchDirectory() where the system cannot watch a directory: the callers
// look again on their own.

#include "camerabackend.h"

namespace uvcc {

std::unique_ptr<ChangeWatch> watchDirectory(const std::string &, std::function<bool(std::string_view)>, bool)
{
    return nullptr;
}

} // namespace uvcc
