#pragma once
// The application's own icon as the platform provides it: the system's icon size and the icon
// embedded in the program, decoded to RGBA at a given size.

#include <cstdint>
#include <vector>

#include "common/result.h"

namespace kolva::platform {

struct RgbaImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> rgba;  // rows of width * 4 bytes, top to bottom
};

struct IconSize {
  int width = 0;  // 0 or less: the system reports no size
  int height = 0;
};

class AppIconSource {
 public:
  virtual ~AppIconSource() = default;
  virtual IconSize system_icon_size() const = 0;
  virtual Result<RgbaImage> load_app_icon(int width, int height) const = 0;
};

}  // namespace kolva::platform
