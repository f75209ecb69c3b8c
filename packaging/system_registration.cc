// tessel_system_registration <data dir> <installed tssl16>
//
// Writes the bus service file and the class registration entries for a
// server installed at <installed tssl16>, under <data dir> exactly as
// `tssl16 -RegServer` writes them under the user's data home. The install
// rules run it with the final path of the executable and install the two
// files under the prefix's share/, where the session bus and the clients of
// every user of the machine find them.
#include <cstdio>
#include <exception>
#include <filesystem>

#include "server/startup/registration.hpp"

int main(int argc, char** argv) {
  if (argc != 3 || !std::filesystem::path(argv[2]).is_absolute()) {
    std::fprintf(stderr, "usage: %s <data dir> <absolute path of the installed tssl16>\n",
                 argv[0]);
    return 2;
  }
  try {
    tessel::server::RegisterServer(argv[1], argv[2]);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s: %s\n", argv[0], e.what());
    return 1;
  }
  return 0;
}
