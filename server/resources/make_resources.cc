// Build tool: writes the server's resource section blob to the file named by
// its one argument, for the build to add to the tssl16 executable.
#include <cstdio>
#include <fstream>

#include "server/resources/server_resources.hpp"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <output file>\n", argv[0]);
    return 2;
  }
  const tessel::Bytes blob = tessel::resources::ServerResourceSection();
  std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(blob.data()), static_cast<std::streamsize>(blob.size()));
  out.close();
  if (!out) {
    std::fprintf(stderr, "%s: cannot write %s\n", argv[0], argv[1]);
    return 1;
  }
  return 0;
}
