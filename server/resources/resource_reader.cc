/*
 * Turns an executable's bytes, or its path, into the bytes of one resource: the file is loaded
 * whole, the section is located by name, and the resource is looked up inside it.
 */
#include "server/resources/resource_reader.hpp"

#include <fstream>

#include "server/resources/elf_section.hpp"
#include "server/resources/resource_section.hpp"

namespace tessel::resources {

ByteView FindResource(ByteView file, std::string_view type, uint32_t id) {
  return FindResourceInSection(FindElfSection(file, kSectionName), type, id);
}

Bytes ReadExecutableFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw ResourceError("cannot open " + path.string());
  in.seekg(0, std::ios::end);
  const std::streamoff size = in.tellg();
  if (size < 0) throw ResourceError("cannot read " + path.string());
  in.seekg(0);
  Bytes bytes(static_cast<size_t>(size));
  in.read(reinterpret_cast<char*>(bytes.data()), size);
  // A file that yields fewer bytes than tellg measured leaves the stream failed, so a partly
  // filled buffer is not returned.
  if (!in) throw ResourceError("cannot read " + path.string());
  return bytes;
}

Bytes ReadResource(const std::filesystem::path& path, std::string_view type, uint32_t id) {
  const Bytes file = ReadExecutableFile(path);
  const ByteView found = FindResource(file, type, id);
  // Copied because found points into file, which is destroyed on return.
  return Bytes(found.begin(), found.end());
}

}  // namespace tessel::resources
