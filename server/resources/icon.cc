/*
 * Draws the server icon in code and converts icon group directories to and from bytes. The image
 * is written in one pass, in the order bitmap header, palette, pixels, mask, with each pixel
 * computed from its coordinates as a palette index. Encoding and decoding of groups share the same
 * field order, so a change to one needs the same change in the other.
 */
#include "server/resources/icon.hpp"

namespace tessel::resources {
namespace {

constexpr uint16_t kIconResourceType = 1;

// The 16 standard colours as (red, green, blue).
constexpr uint8_t kPalette[kIconColours][3] = {
    {0, 0, 0},       {128, 0, 0},   {0, 128, 0},   {128, 128, 0},
    {0, 0, 128},     {128, 0, 128}, {0, 128, 128}, {192, 192, 192},
    {128, 128, 128}, {255, 0, 0},   {0, 255, 0},   {255, 255, 0},
    {0, 0, 255},     {255, 0, 255}, {0, 255, 255}, {255, 255, 255},
};
// Indices into the palette above; reordering it changes the picture.
constexpr uint8_t kTeal = 6, kCyan = 14, kNavy = 4, kWhite = 15;

// The picture: a floor of 8-pixel tiles in two shades with a white T laid
// over it, in navy outline. Row 0 is the top row.
uint8_t PixelAt(int x, int y) {
  const bool bar = y >= 5 && y <= 10 && x >= 5 && x <= 26;
  const bool stem = y >= 5 && y <= 27 && x >= 13 && x <= 18;
  const bool outline_bar = y >= 4 && y <= 11 && x >= 4 && x <= 27;
  const bool outline_stem = y >= 4 && y <= 28 && x >= 12 && x <= 19;
  // The order of tests matters: the outline shapes are one pixel larger on each side and contain
  // the white ones, so white must be decided first.
  if (bar || stem) return kWhite;
  if (outline_bar || outline_stem) return kNavy;
  // Tiles alternate like a chessboard: (0, 0) gives 0 and teal, (8, 0) gives 1 and cyan.
  return ((x / 8 + y / 8) % 2 == 0) ? kTeal : kCyan;
}

}  // namespace

Bytes ServerIconImage() {
  Bytes out;
  PutU32(out, kBitmapHeaderSize);
  PutU32(out, kIconSide);
  // Twice the side, because the height counts the picture and the mask together.
  PutU32(out, 2 * kIconSide);
  PutU16(out, 1);
  PutU16(out, kIconBitsPerPixel);
  PutU32(out, 0);
  PutU32(out, kIconPixelsSize + kIconMaskSize);
  PutU32(out, 0);
  PutU32(out, 0);
  PutU32(out, kIconColours);
  PutU32(out, 0);
  for (const auto& rgb : kPalette) {
    PutU8(out, rgb[2]);
    PutU8(out, rgb[1]);
    PutU8(out, rgb[0]);
    PutU8(out, 0);
  }
  for (int y = kIconSide - 1; y >= 0; --y) {
    for (int x = 0; x < kIconSide; x += 2) {
      // Two pixels share a byte. The first one written covers (0, 31) and (1, 31), both cyan (14),
      // giving 0xEE. A row takes 16 bytes, already a multiple of 4, so no row padding is needed.
      PutU8(out, static_cast<uint8_t>(PixelAt(x, y) << 4 | PixelAt(x + 1, y)));
    }
  }
  out.resize(out.size() + kIconMaskSize, std::byte{0});  // every pixel opaque
  return out;
}

Bytes EncodeIconGroup(const std::vector<IconGroupEntry>& entries) {
  Bytes out;
  PutU16(out, 0);
  PutU16(out, kIconResourceType);
  PutU16(out, static_cast<uint16_t>(entries.size()));
  for (const IconGroupEntry& e : entries) {
    PutU8(out, e.width);
    PutU8(out, e.height);
    PutU8(out, e.colour_count);
    PutU8(out, 0);
    PutU16(out, e.planes);
    PutU16(out, e.bits_per_pixel);
    PutU32(out, e.image_size);
    PutU16(out, e.icon_id);
  }
  return out;
}

std::vector<IconGroupEntry> DecodeIconGroup(ByteView bytes) {
  if (ReadU16(bytes, 0, "icon group header") != 0 ||
      ReadU16(bytes, 2, "icon group header") != kIconResourceType) {
    throw ResourceError("icon group has a bad header");
  }
  const uint16_t count = ReadU16(bytes, 4, "icon group header");
  // The size must match exactly, so trailing bytes are refused as well as missing ones; one entry
  // means 6 + 14 = 20 bytes. This check also keeps the slices in the loop within bounds.
  if (bytes.size() != kIconGroupHeaderSize + kIconGroupEntrySize * count) {
    throw ResourceError("icon group has a bad size");
  }
  std::vector<IconGroupEntry> entries;
  for (size_t i = 0; i < count; ++i) {
    const ByteView e = bytes.subspan(kIconGroupHeaderSize + kIconGroupEntrySize * i,
                                     kIconGroupEntrySize);
    // Byte 3 of the entry is reserved and skipped.
    entries.push_back({static_cast<uint8_t>(e[0]), static_cast<uint8_t>(e[1]),
                       static_cast<uint8_t>(e[2]), ReadU16(e, 4, "icon group entry"),
                       ReadU16(e, 6, "icon group entry"), ReadU32(e, 8, "icon group entry"),
                       ReadU16(e, 12, "icon group entry")});
  }
  return entries;
}

}  // namespace tessel::resources
