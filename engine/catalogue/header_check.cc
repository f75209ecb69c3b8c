/*
 * Judges whether a header describes a database and words the reasons when it does not.
 * FileHeaderProblems reads the count and then the descriptors through one handle, and stops with a
 * single reason as soon as there is too little to decode. A complete header is decoded into a
 * catalogue, which HeaderProblems checks field by field, collecting reasons instead of stopping at
 * the first bad field. JoinHeaderProblems makes one text of the list.
 */
#include "engine/catalogue/header_check.hpp"

#include <span>
#include <string_view>

#include "engine/catalogue/field_def.hpp"
#include "engine/catalogue/header.hpp"

namespace tessel {
namespace {

// The problems a refusal spells out; the rest are counted.
constexpr size_t kProblemsShown = 5;

std::string Shorter(int64_t fileLength, int32_t n) {
  return "the file (" + std::to_string(fileLength) + " bytes) is shorter than the header of the " +
         std::to_string(n) + " fields it counts (" + std::to_string(HeaderLength(n)) + " bytes)";
}

std::string TooFew(int32_t n) {
  return "the header counts " + std::to_string(n) +
         " fields; every database has at least the Deleted field";
}

// Closes the handle whatever happens to the reading.
class OpenedFile {
 public:
  OpenedFile(host::Env& env, const std::string& path) : env_(env), h_(env.FreeHandle()) {
    // If the open throws, the object was never constructed, so the destructor does not run and no
    // close is tried on this handle.
    env_.OpenForReading(h_, path);
  }
  ~OpenedFile() {
    try {
      env_.Close(h_);
    } catch (...) {
      // Only read through this handle: nothing to lose.
    }
  }
  OpenedFile(const OpenedFile&) = delete;
  OpenedFile& operator=(const OpenedFile&) = delete;
  host::Handle handle() const noexcept { return h_; }

 private:
  host::Env& env_;
  host::Handle h_;
};

}  // namespace

std::vector<std::string> HeaderProblems(const Catalogue& defs, int64_t fileLength) {
  std::vector<std::string> out;
  const int32_t n = defs.highest();
  // This has to return before defs[1] is used below, since an empty catalogue has no field 1.
  if (n < 1) return {TooFew(n)};
  if (fileLength < HeaderLength(n)) out.push_back(Shorter(fileLength, n));
  const FieldDef& first = defs[1];
  // The stored length plays no part here, and the name must match in letter case too.
  if (first.Name != FixedName(kDeletedName) || first.Type != kTypeInteger)
    out.push_back("field 1 is not the Deleted field (16-bit integer named Deleted)");
  for (int32_t i = 1; i <= n; ++i) {
    const FieldDef& f = defs[i];
    // The loop starts at field 1 again, so an unknown type code there gives two problems: this one
    // and the one above.
    if (!IsDefinableType(f.Type)) {
      out.push_back("field " + std::to_string(i) + " has type code " + std::to_string(f.Type) +
                    ", which is no field type");
    } else if (f.Type == kTypeText && f.Length < 1) {
      out.push_back("field " + std::to_string(i) + " is text of length " +
                    std::to_string(f.Length));
    }
  }
  return out;
}

std::vector<std::string> FileHeaderProblems(host::Env& env, const std::string& path) {
  OpenedFile file(env, path);
  const int64_t length = env.Length(file.handle());
  std::byte count[kCountSize];
  if (length < kCountSize || env.Read(file.handle(), count) != sizeof count)
    return {"the file (" + std::to_string(length) + " bytes) is too short to hold a header"};
  const int16_t n = DecodeCount(count);
  if (n < 1) return {TooFew(n)};
  if (length < HeaderLength(n)) return {Shorter(length, n)};
  Catalogue defs;
  defs.Reset(n);
  // The count is at least 1 by now; a negative one would turn into a huge unsigned size here.
  std::vector<std::byte> descriptors(static_cast<size_t>(kDescriptorSize) * n);
  // This read carries on where the count ended, so the two reads must stay in this order.
  if (env.Read(file.handle(), descriptors) != descriptors.size()) return {Shorter(length, n)};
  DecodeDescriptors(descriptors, defs);
  return HeaderProblems(defs, length);
}

std::string JoinHeaderProblems(const std::vector<std::string>& problems) {
  std::string out;
  for (size_t i = 0; i < problems.size() && i < kProblemsShown; ++i) out += (i == 0 ? "" : "; ") + problems[i];
  if (problems.size() > kProblemsShown) {
    // Six problems give the first five and "and 1 more problem"; seven end in "and 2 more
    // problems".
    const size_t more = problems.size() - kProblemsShown;
    out += "; and " + std::to_string(more) + " more problem" + (more == 1 ? "" : "s");
  }
  return out;
}

}  // namespace tessel
