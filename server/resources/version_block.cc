/*
 * Converts a VersionInfo to the version block's bytes and back through a generic tree of Blocks.
 * Encoding builds the tree, and EncodeBlock writes it depth first, filling in a block's size once
 * its children are out. DecodeBlock rebuilds the tree while checking sizes and keys, and
 * DecodeVersionBlock then picks parts out by key. The encoder pads from the start of the output
 * and the decoder from the start of each block; the two agree only because every block starts on a
 * 4-byte boundary.
 */
#include "server/resources/version_block.hpp"

#include <algorithm>

namespace tessel::resources {
namespace {

constexpr std::string_view kRootKey = "VS_VERSION_INFO";
constexpr std::string_view kStringFileInfoKey = "StringFileInfo";
constexpr std::string_view kVarFileInfoKey = "VarFileInfo";
constexpr std::string_view kTranslationKey = "Translation";
// The root is decoded at depth 0 and a string entry at depth 3; depth 5 is the first one refused.
// The limit also bounds the recursion on malformed input.
constexpr int kMaxDepth = 4;  // root, file info, table, entry

struct Block {
  std::string key;
  Bytes value;
  std::vector<Block> children;
};

constexpr uint64_t AlignTo4(uint64_t n) { return (n + 3) / 4 * 4; }

// A block's size counts from its first byte to the end of its value or its
// last child; the padding after it belongs to its parent.
void EncodeBlock(const Block& block, Bytes& out) {
  // Padding goes in before start is taken, so it counts in the parent's size and not in this
  // block's.
  PadTo4(out);
  // Kept as an index because out may reallocate while it grows, which would invalidate a pointer.
  const size_t start = out.size();
  PutU16(out, 0);  // the size, filled in below
  PutU16(out, static_cast<uint16_t>(block.value.size()));
  PutBytes(out, ToBytes(block.key));
  PutU8(out, 0);
  PadTo4(out);
  PutBytes(out, block.value);
  for (const Block& child : block.children) EncodeBlock(child, out);
  const size_t size = out.size() - start;
  // Checked only now because the children's bytes count in size too. The value size was already
  // narrowed above, and throwing keeps a shortened number from reaching the caller. An entry "A"
  // with text "xy" has size 4 + 2 + 2 of padding + 3 = 11.
  if (size > UINT16_MAX || block.value.size() > UINT16_MAX) {
    throw ResourceError("version block \"" + block.key + "\" is too large");
  }
  EncodeFixed16(out.data() + start, static_cast<int16_t>(size));
}

// `data` starts where the block starts, a 4-byte boundary of the whole.
Block DecodeBlock(ByteView data, int depth) {
  if (depth > kMaxDepth) throw ResourceError("version block nested too deep");
  const uint16_t size = ReadU16(data, 0, "version block header");
  const uint16_t value_size = ReadU16(data, 2, "version block header");
  const ByteView block = Slice(data, 0, size, "version block");
  // Has to come before the step to begin() + 4, which would leave a shorter block.
  if (size < 4) throw ResourceError("version block too small");
  const auto key_begin = block.begin() + 4;
  const auto nul = std::find(key_begin, block.end(), std::byte{0});
  if (nul == block.end()) throw ResourceError("version block key has no end");
  Block out;
  for (auto c = key_begin; c != nul; ++c) out.key.push_back(static_cast<char>(*c));
  // The root's 15-character key has its NUL at 19, so its value starts at 20; a one-character key
  // has it at 5, and the value starts at 8.
  uint64_t at = AlignTo4(static_cast<uint64_t>(nul - block.begin()) + 1);
  const ByteView value = Slice(block, at, value_size, "version block value");
  out.value.assign(value.begin(), value.end());
  // This may pass size when the value ends the block unpadded: value offset 8 and length 3 give 12
  // in a block of 11, and the loop below does not run.
  at = AlignTo4(at + value_size);
  while (at < size) {
    // rest ends where this block ends, so a child that claims to reach beyond its parent is
    // refused.
    const ByteView rest = block.subspan(static_cast<size_t>(at));
    out.children.push_back(DecodeBlock(rest, depth + 1));
    // DecodeBlock has already refused a child size below 4, so at moves forward on each pass and
    // the loop ends.
    at = AlignTo4(at + ReadU16(rest, 0, "version block header"));
  }
  return out;
}

Block TextBlock(const std::string& key, const std::string& text) {
  Bytes value = ToBytes(text);
  // The NUL counts in the value size, so an empty text is stored as one byte.
  value.push_back(std::byte{0});
  return {key, std::move(value), {}};
}

std::string TextValue(const Block& block) {
  std::string text;
  for (std::byte b : block.value) text.push_back(static_cast<char>(b));
  // A value of no bytes reads as an empty text; otherwise one closing NUL is required and
  // stripped, and an inner one is refused.
  if (!text.empty()) {
    if (text.back() != '\0') throw ResourceError("version text \"" + block.key + "\" has no end");
    text.pop_back();
  }
  if (text.find('\0') != std::string::npos) {
    throw ResourceError("version text \"" + block.key + "\" holds a NUL");
  }
  return text;
}

Bytes EncodeFixed(const FixedFileInfo& f) {
  Bytes out;
  // The order of this list is the stored order, and DecodeFixed relies on the same positions.
  for (uint32_t word : {kFixedInfoSignature, kFixedInfoStructVersion, f.file_version_ms,
                        f.file_version_ls, f.product_version_ms, f.product_version_ls,
                        f.flags_mask, f.flags, f.os, f.file_type, f.file_subtype, f.date_ms,
                        f.date_ls}) {
    PutU32(out, word);
  }
  return out;
}

FixedFileInfo DecodeFixed(ByteView v) {
  if (v.size() != kFixedInfoSize) throw ResourceError("version fixed part has a bad size");
  if (ReadU32(v, 0, "version fixed part") != kFixedInfoSignature) {
    throw ResourceError("version fixed part has a bad signature");
  }
  uint32_t w[13];
  for (int i = 0; i < 13; ++i) w[i] = ReadU32(v, 4 * i, "version fixed part");
  // Filled by position: w[2] to w[12] go to the eleven fields in the order of their declaration,
  // so reordering FixedFileInfo would mix up values without a compile error.
  return {w[2], w[3], w[4], w[5], w[6], w[7], w[8], w[9], w[10], w[11], w[12]};
}

}  // namespace

const std::string* VersionInfo::Find(std::string_view table, std::string_view name) const {
  for (const StringTable& t : string_tables) {
    if (t.key != table) continue;
    for (const auto& [key, value] : t.entries) {
      // The pointer leads into this VersionInfo and is valid only while its entries stay
      // unchanged.
      if (key == name) return &value;
    }
  }
  return nullptr;
}

Bytes EncodeVersionBlock(const VersionInfo& info) {
  Block string_info{std::string(kStringFileInfoKey), {}, {}};
  for (const StringTable& table : info.string_tables) {
    Block t{table.key, {}, {}};
    for (const auto& [key, text] : table.entries) t.children.push_back(TextBlock(key, text));
    string_info.children.push_back(std::move(t));
  }
  Bytes pairs;
  for (auto [language, code_page] : info.translations) {
    PutU16(pairs, language);
    PutU16(pairs, code_page);
  }
  // Written even when there are no translations, with an empty value. As the root's last child, it
  // puts the translation pairs at the very end of the block.
  Block var_info{std::string(kVarFileInfoKey), {}, {{std::string(kTranslationKey), pairs, {}}}};
  Block root{std::string(kRootKey), EncodeFixed(info.fixed),
             {std::move(string_info), std::move(var_info)}};
  Bytes out;
  EncodeBlock(root, out);
  return out;
}

VersionInfo DecodeVersionBlock(ByteView bytes) {
  const Block root = DecodeBlock(bytes, 0);
  if (root.key != kRootKey) throw ResourceError("version block has a bad root key");
  VersionInfo info;
  info.fixed = DecodeFixed(root.value);
  // Children are matched by key, so their order does not matter and unknown keys are skipped.
  for (const Block& child : root.children) {
    if (child.key == kStringFileInfoKey) {
      for (const Block& table : child.children) {
        StringTable t{table.key, {}};
        for (const Block& entry : table.children) {
          t.entries.emplace_back(entry.key, TextValue(entry));
        }
        info.string_tables.push_back(std::move(t));
      }
    } else if (child.key == kVarFileInfoKey) {
      for (const Block& var : child.children) {
        if (var.key != kTranslationKey) continue;
        // A pair takes 4 bytes; a partial one at the end would make the reads below run past the
        // value.
        if (var.value.size() % 4 != 0) throw ResourceError("version translation has a bad size");
        for (size_t i = 0; i < var.value.size(); i += 4) {
          info.translations.emplace_back(ReadU16(var.value, i, "translation"),
                                         ReadU16(var.value, i + 2, "translation"));
        }
      }
    }
  }
  return info;
}

}  // namespace tessel::resources
