// tessel_idlgen OUTDIR: writes the Windows build's generated sources from the
// member table:
//   tessel.idl           the interface definition for the IDL compiler
//   tessel_vtable.h      the dual interface's entries as a C++ struct
//   tessel_forward.inc   their bodies, forwarding to the member table
//   iid_tessel.bin       the 32-byte interface identifier resource
// A file whose content is unchanged is not rewritten, so builds stay quiet.
#include <cstdio>
#include <filesystem>
#include <string>

#include "com/idlgen/com_surface_writer.hpp"
#include "server/interface/generated_file.hpp"
#include "server/interface/tessel_interface.hpp"
#include "server/resources/interface_id_resource.hpp"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: tessel_idlgen OUTDIR\n");
    return 2;
  }
  const std::filesystem::path dir = argv[1];
  std::filesystem::create_directories(dir);
  const auto& lib = tessel::server::TesselLibrary();
  const tessel::Bytes iid = tessel::resources::InterfaceIdResource(lib.iface->guid);
  const struct {
    const char* name;
    std::string bytes;
  } files[] = {
      {"tessel.idl", tessel::com::WriteIdl(lib)},
      {"tessel_vtable.h", tessel::com::WriteVtableHeader(lib)},
      {"tessel_forward.inc", tessel::com::WriteVtableForwarders(lib)},
      {"iid_tessel.bin", std::string(tessel::AsText(iid))},
  };
  for (const auto& f : files) {
    if (!tessel::server::WriteIfChanged(dir / f.name, f.bytes)) {
      std::fprintf(stderr, "tessel_idlgen: cannot write %s\n", (dir / f.name).c_str());
      return 1;
    }
  }
  return 0;
}
