// The server's icon: icon group 1 lists one image, ICON 1, 32 by 32 pixels
// in 16 colours.
//
// Icon group, all integers little-endian:
//
//   OFFSET    SIZE  DESCRIPTION
//   0         2     reserved, 0
//   2         2     resource type, 1 (icon)
//   4         2     n, the number of images
//   6         14*n  one entry per image:
//     +0      1     width in pixels
//     +1      1     height in pixels
//     +2      1     colour count
//     +3      1     reserved, 0
//     +4      2     colour planes, 1
//     +6      2     bits per pixel
//     +8      4     size of the image resource
//     +12     2     id of the ICON resource
//
// Icon image (a device-independent bitmap with its transparency mask):
//
//   OFFSET  SIZE  DESCRIPTION
//   0       40    bitmap header: header size 40, width 32, height 64 (the
//                 picture and the mask), planes 1, bits per pixel 4,
//                 compression 0, image size 640, two resolutions 0, colours
//                 used 16, colours important 0
//   40      64    16 colours, each blue, green, red, 0
//   104     512   pixels, 4 bits each, the left pixel in the high half;
//                 rows of 16 bytes from the bottom row up
//   616     128   mask, 1 bit a pixel, 1 transparent; rows of 4 bytes from
//                 the bottom row up
#pragma once

#include <cstdint>
#include <vector>

#include "server/resources/bytes.hpp"

namespace tessel::resources {

inline constexpr int kIconSide = 32;
inline constexpr int kIconColours = 16;
inline constexpr int kIconBitsPerPixel = 4;
inline constexpr size_t kBitmapHeaderSize = 40;
inline constexpr size_t kIconPixelsSize = kIconSide * kIconSide * kIconBitsPerPixel / 8;
inline constexpr size_t kIconMaskSize = kIconSide * kIconSide / 8;
inline constexpr size_t kIconImageSize =
    kBitmapHeaderSize + 4 * kIconColours + kIconPixelsSize + kIconMaskSize;
inline constexpr size_t kIconGroupHeaderSize = 2 + 2 + 2;
inline constexpr size_t kIconGroupEntrySize = 1 + 1 + 1 + 1 + 2 + 2 + 4 + 2;

struct IconGroupEntry {
  uint8_t width = 0, height = 0, colour_count = 0;
  uint16_t planes = 0, bits_per_pixel = 0;
  uint32_t image_size = 0;
  uint16_t icon_id = 0;

  friend bool operator==(const IconGroupEntry&, const IconGroupEntry&) = default;
};

// The server's picture as an ICON resource.
Bytes ServerIconImage();

Bytes EncodeIconGroup(const std::vector<IconGroupEntry>& entries);
// Throws ResourceError when the group is malformed.
std::vector<IconGroupEntry> DecodeIconGroup(ByteView bytes);

}  // namespace tessel::resources
