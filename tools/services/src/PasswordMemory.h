// The password hashes' memory, kept between sign-ins (PasswordMemory.cpp says how and
// why). Calling this links it in; false where it is left out (under the sanitizers).
#pragma once

namespace velmora::services {
bool KeepPasswordMemory();
}  // namespace velmora::services
