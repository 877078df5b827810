#include "host_path.h"

#include "shift_jis.h"

namespace modsplit {

std::string host_path(std::string_view name) {
  std::string path(name);
#ifndef _WIN32
  for (std::size_t i = 0; i < path.size(); ++i) {
    auto c = static_cast<unsigned char>(path[i]);
    if (shift_jis::is_lead_byte(c)) {
      ++i;  // the pair's second byte
    } else if (c == '\\') {
      path[i] = '/';
    }
  }
#endif
  return path;
}

}  // namespace modsplit
