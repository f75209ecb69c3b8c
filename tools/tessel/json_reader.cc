/*
 * Parses by hand, a byte at a time, with one byte of look-ahead and no tree. Next drives it: it
 * crosses the brackets and commas around the objects, then for each key calls ReadString, FieldOf
 * to find the cell, and ReadString or ReadBare for the value. Bytes come through Get and Peek,
 * which share one buffer that Fill reloads, so a token may straddle two loads. Refusals go through
 * Fail, which throws a CliFailure and leaves the row partly filled.
 */
#include "tools/tessel/json_reader.hpp"

#include <fmt/core.h>

#include <algorithm>

#include "base/codepage.hpp"
#include "engine/records/field_name.hpp"
#include "tools/tessel/commands.hpp"
#include "tools/tessel/terminal_text.hpp"

namespace tessel::cli {
namespace {

constexpr size_t kBufferBytes = 1024 * 1024;
// Keys name fields, whose names are short: a longer one is refused early.
constexpr size_t kKeyLimit = 1024;

// The branch follows from the code point's size: U+20AC takes three bytes and gives E2 82 AC.
// Surrogates do not arrive here, since ReadString pairs or refuses them first.
void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

}  // namespace

JsonRowReader::JsonRowReader(std::istream& in, std::vector<std::string> names, size_t limit)
    : in_(in),
      names_(std::move(names)),
      limit_(limit),
      buffer_(std::make_unique_for_overwrite<char[]>(kBufferBytes)) {}

JsonRowReader JsonRowReader::Discovering(std::istream& in, size_t limit) {
  JsonRowReader reader(in, {}, limit);
  reader.discovering_ = true;
  return reader;
}

bool JsonRowReader::Fill() {
  // Fill is called only once the buffer is used up, so its whole length counts as consumed. With
  // end_ then at 0, a repeated call at the end of the input adds nothing, and bytesRead stays
  // right.
  consumed_ += static_cast<int64_t>(end_);
  pos_ = end_ = 0;
  if (!in_) return false;
  in_.read(buffer_.get(), kBufferBytes);
  end_ = static_cast<size_t>(in_.gcount());
  return end_ > 0;
}

int JsonRowReader::Get() {
  if (pos_ == end_ && !Fill()) return -1;
  const char c = buffer_[pos_++];
  // Lines are counted when a byte is taken, not when it is peeked at, so a line end is never
  // counted twice.
  if (c == '\n') ++line_;
  // The cast keeps a byte 0xFF at 255, apart from the -1 that means the end of the input.
  return static_cast<unsigned char>(c);
}

int JsonRowReader::Peek() {
  if (pos_ == end_ && !Fill()) return -1;
  return static_cast<unsigned char>(buffer_[pos_]);
}

int JsonRowReader::SkipSpace() {
  for (;;) {
    const int c = Peek();
    if (c != ' ' && c != '\t' && c != '\n' && c != '\r') return c;
    Get();
  }
}

void JsonRowReader::Fail(const std::string& what) const {
  throw CliFailure(fmt::format("line {}: {}", line_, what));
}

void JsonRowReader::Expect(char c) {
  if (SkipSpace() != static_cast<unsigned char>(c)) Fail(fmt::format("'{}' expected", c));
  Get();
}

// The caller has already peeked at the opening quote, which is dropped unchecked. The closing
// quote is consumed too, so parsing goes on right after the string.
void JsonRowReader::ReadString(std::string& out, size_t limit) {
  out.clear();
  Get();  // the opening quote
  for (;;) {
    const int c = Get();
    if (c < 0) Fail("unterminated string");
    if (c == '"') return;
    if (c < 0x20) Fail("a control character inside a string must be escaped");
    if (c == '\\') {
      const int e = Get();
      switch (e) {
        case '"': out.push_back('"'); break;
        case '\\': out.push_back('\\'); break;
        case '/': out.push_back('/'); break;
        case 'b': out.push_back('\b'); break;
        case 'f': out.push_back('\f'); break;
        case 'n': out.push_back('\n'); break;
        case 'r': out.push_back('\r'); break;
        case 't': out.push_back('\t'); break;
        case 'u': {
          const auto hex4 = [&] {
            char32_t v = 0;
            for (int i = 0; i < 4; ++i) {
              const int h = Get();
              v <<= 4;
              if (h >= '0' && h <= '9') v |= static_cast<char32_t>(h - '0');
              else if (h >= 'a' && h <= 'f') v |= static_cast<char32_t>(h - 'a' + 10);
              else if (h >= 'A' && h <= 'F') v |= static_cast<char32_t>(h - 'A' + 10);
              else Fail("a \\u escape needs four hexadecimal digits");
            }
            return v;
          };
          char32_t cp = hex4();
          if (cp >= 0xD800 && cp < 0xDC00) {
            if (Get() != '\\' || Get() != 'u') Fail("a lone surrogate in a \\u escape");
            const char32_t low = hex4();
            if (low < 0xDC00 || low >= 0xE000) Fail("a lone surrogate in a \\u escape");
            // Each half carries ten bits above the 0x10000 base: D83D and DE00 give 0x10000 +
            // (0x3D << 10) + 0x200 = 0x1F600.
            cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
          } else if (cp >= 0xDC00 && cp < 0xE000) {
            Fail("a lone surrogate in a \\u escape");
          }
          AppendUtf8(out, cp);
          break;
        }
        default: Fail("an unknown escape in a string");
      }
    } else {
      out.push_back(static_cast<char>(c));
    }
    // Checked after each character, so an endless string is stopped early instead of filling
    // memory; a value of exactly `limit` bytes passes.
    if (out.size() > limit) Fail(fmt::format("a value longer than {} bytes", limit));
  }
}

// Peeks before taking, so the comma, brace or space that ends the value is left for Next. An empty
// result means that no value began here, while null is turned into an empty cell only after it has
// been read.
void JsonRowReader::ReadBare(std::string& out) {
  out.clear();
  for (;;) {
    const int c = Peek();
    const bool part = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || c == '-' || c == '+' ||
                      c == '.' || c == 'E';
    if (!part) break;
    out.push_back(static_cast<char>(Get()));
    if (out.size() > limit_) Fail(fmt::format("a value longer than {} bytes", limit_));
  }
  if (out == "null") {
    out.clear();
  } else if (out == "true") {
    out = "True";
  } else if (out == "false") {
    out = "False";
  } else if (out.empty() || !((out[0] >= '0' && out[0] <= '9') || out[0] == '-')) {
    Fail("a string, number, true, false or null expected");
  }
}

// Names are in code page 1252, so a key beyond ASCII is converted before comparing. One that
// cannot be converted matches nothing and is refused in either mode. When discovering, a new key
// goes at the end of names_, so the indexes given out earlier stay valid.
size_t JsonRowReader::FieldOf(const std::string& keyUtf8, size_t hint) {
  const bool ascii = std::all_of(keyUtf8.begin(), keyUtf8.end(),
                                 [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  const std::optional<std::string> key = ascii ? keyUtf8 : Utf8ToCp1252Exact(keyUtf8);
  if (key && hint < names_.size() && FieldNameMatches(names_[hint], *key)) return hint;
  for (size_t i = 0; key && i < names_.size(); ++i) {
    if (FieldNameMatches(names_[i], *key)) return i;
  }
  if (discovering_) {
    if (!key) {
      Fail(fmt::format(
          "error 240: Invalid Field Name (the key '{}' has a character code page 1252 lacks)", keyUtf8));
    }
    names_.push_back(*key);
    return names_.size() - 1;
  }
  Fail(fmt::format("error 240: Invalid Field Name ('{}' is no field of the file; its fields are {})",
                   keyUtf8, DisplayList(names_)));
}

bool JsonRowReader::Next(std::vector<std::string>& row) {
  if (finished_) return false;
  if (!started_) {
    const int first = SkipSpace();
    if (first == -1) Fail("the input is empty: it must be a JSON array of objects, as export --json writes");
    if (first == '{') {
      Fail("'[' expected: the input must be one JSON array of objects; objects one a line (JSON Lines) "
           "make one as `jq -s .` does");
    }
    Expect('[');
    started_ = true;
    if (SkipSpace() == ']') {
      Get();
      finished_ = true;
      return false;
    }
  } else {
    // A later call resumes just after the previous object's closing brace, so only a comma or the
    // closing bracket can come next.
    const int c = SkipSpace();
    if (c == ']') {
      Get();
      finished_ = true;
      if (SkipSpace() != -1) Fail("text after the end of the array");
      return false;
    }
    Expect(',');
  }
  // White space is skipped before the line is noted, so rowLine_ is the line of the brace and not
  // that of the comma before it.
  SkipSpace();
  rowLine_ = line_;
  Expect('{');
  // Clearing every cell keeps an absent key from showing the previous row's value.
  row.assign(names_.size(), std::string());
  strings_.assign(names_.size(), false);
  std::vector<bool> seen(names_.size());
  if (SkipSpace() == '}') {
    Get();
    return true;
  }
  for (size_t place = 0;; ++place) {
    if (SkipSpace() != '"') Fail("a key (a string) expected");
    ReadString(key_, kKeyLimit);
    const size_t field = FieldOf(key_, place);
    // The row began with one cell per name, so an index equal to its size can only be a name just
    // added: with three names known, a new key returns 3. The three vectors grow together to stay
    // in step with names_.
    if (field == row.size()) {  // a key discovered in this row
      row.emplace_back();
      strings_.push_back(false);
      seen.push_back(false);
    }
    // Checked by field and not by the key's spelling, so two keys that match the same name also
    // count as a repeat, even if the first value was null.
    if (seen[field]) Fail(fmt::format("the key '{}' is given twice", key_));
    seen[field] = true;
    Expect(':');
    const int c = SkipSpace();
    if (c == '"') {
      // The flag tells "12" from 12, and "" from null, which leave the same text in the cell.
      strings_[field] = true;
      ReadString(row[field], limit_);
    } else if (c == '[' || c == '{') {
      Fail(fmt::format("the value of '{}' is an array or an object, which no field holds", key_));
    } else {
      ReadBare(row[field]);
    }
    const int next = SkipSpace();
    if (next == '}') {
      Get();
      return true;
    }
    Expect(',');
  }
}

}  // namespace tessel::cli
