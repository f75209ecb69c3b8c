// tessel_clientgen CPP-OUTDIR PYTHON-PACKAGE-DIR: writes the bus clients' sources from the
// member table:
//   CPP-OUTDIR/tessel/client_typed_entries.inc        the proxy's typed entries, declared
//                                                   (public: the client header includes it)
//   CPP-OUTDIR/clients/cpp/tessel_typed_calls.inc     and defined (in the library)
//   PYTHON-PACKAGE-DIR/_members.py                    the Python client's table
// A file whose content is unchanged is not rewritten, so builds stay quiet.
#include <cstdio>
#include <filesystem>
#include <string>

#include "clients/generate/client_surface_writer.hpp"
#include "server/interface/generated_file.hpp"
#include "server/interface/tessel_interface.hpp"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: tessel_clientgen CPP-OUTDIR PYTHON-PACKAGE-DIR\n");
    return 2;
  }
  const std::filesystem::path cpp = argv[1];
  const std::filesystem::path python = argv[2];
  const auto& iface = tessel::server::TesselInterface();
  const struct {
    std::filesystem::path path;
    std::string bytes;
  } files[] = {
      {cpp / "tessel/client_typed_entries.inc", tessel::clients::WriteCppDeclarations(iface)},
      {cpp / "clients/cpp/tessel_typed_calls.inc", tessel::clients::WriteCppDefinitions(iface)},
      {python / "_members.py", tessel::clients::WritePythonMembers(iface)},
  };
  for (const auto& f : files) {
    if (!tessel::server::WriteIfChanged(f.path, f.bytes)) {
      std::fprintf(stderr, "tessel_clientgen: cannot write %s\n", f.path.c_str());
      return 1;
    }
  }
  return 0;
}
