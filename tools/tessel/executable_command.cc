/*
 * Adds the two subcommands that show what a server executable carries: its type library as text,
 * or its resource table followed by its version block. Each callback does its work inside Guarded,
 * which turns the readers' exceptions into a CliFailure that begins with the path. The resources
 * command reads the file once, finds the resource section in those bytes, and takes both the
 * listing and the version block from that section.
 */
#include <CLI/CLI.hpp>
#include <fmt/core.h>

#include "automation/dispatch/typelib_format.hpp"
#include "automation/dispatch/typelib_text.hpp"
#include "server/resources/elf_section.hpp"
#include "server/resources/resource_error.hpp"
#include "server/resources/resource_reader.hpp"
#include "server/resources/resource_section.hpp"
#include "server/resources/server_resources.hpp"
#include "server/resources/typelib_loader.hpp"
#include "server/resources/version_block.hpp"
#include "tools/tessel/commands.hpp"
#include "tools/tessel/terminal_text.hpp"

namespace tessel::cli {
namespace {

// Each argument packs two 16-bit parts, the high half first: ms 0x00010006 with ls 0x00020003
// gives 1.6.2.3.
std::string DottedVersion(uint32_t ms, uint32_t ls) {
  return fmt::format("{}.{}.{}.{}", ms >> 16, ms & 0xFFFF, ls >> 16, ls & 0xFFFF);
}

void PrintVersionBlock(const resources::VersionInfo& v) {
  const auto& f = v.fixed;
  fmt::print("File version: {}\nProduct version: {}\n", DottedVersion(f.file_version_ms, f.file_version_ls),
             DottedVersion(f.product_version_ms, f.product_version_ls));
  fmt::print("Flags: mask 0x{:X}, flags 0x{:X}\nOperating system: 0x{:08X}\n", f.flags_mask, f.flags, f.os);
  // The high half of the date is widened before the shift, because shifting a 32-bit operand by 32
  // is undefined.
  fmt::print("File type: {}, subtype {}, date {}\n", f.file_type, f.file_subtype,
             (static_cast<uint64_t>(f.date_ms) << 32) | f.date_ls);
  for (const auto& table : v.string_tables) {
    fmt::print("String table {}:\n", table.key);
    for (const auto& [name, value] : table.entries) fmt::print("  {} = \"{}\"\n", ToTerminal(name), ToTerminal(value));
  }
  for (const auto& [language, codePage] : v.translations) {
    fmt::print("Translation: language 0x{:04X}, code page {}\n", language, codePage);
  }
}

// Reads the executable without running it; a file we cannot read is the
// tool's failure, not an engine error.
template <typename Fn>
void Guarded(const std::string& path, Fn&& fn) {
  // Only these two exception types are converted; others pass through unchanged.
  try {
    fn();
  } catch (const resources::ResourceError& e) {
    throw CliFailure(fmt::format("{}: {}", path, e.what()));
  } catch (const dispatch::TypeLibraryError& e) {
    throw CliFailure(fmt::format("{}: type library: {}", path, e.what()));
  }
}

}  // namespace

void AddExecutableCommands(CLI::App& app) {
  {
    auto* cmd = app.add_subcommand("typelib", "Print the type library an executable carries");
    // The callback runs at parse time, after this function has returned, so the option's storage
    // is shared and captured by value.
    auto exe = std::make_shared<std::string>();
    cmd->add_option("EXECUTABLE", *exe, "Server executable, e.g. tssl16")->required();
    cmd->callback([=] {
      Guarded(*exe, [&] {
        fmt::print("{}", dispatch::RenderTypeLibrary(resources::LoadTypeLibraryFromExecutable(*exe)));
      });
    });
  }
  {
    auto* cmd = app.add_subcommand("resources", "List an executable's resources and print its version block");
    auto exe = std::make_shared<std::string>();
    cmd->add_option("EXECUTABLE", *exe, "Server executable, e.g. tssl16")->required();
    cmd->callback([=] {
      Guarded(*exe, [&] {
        // Held in a local because the section is a view, used until the end of this lambda.
        const Bytes file = resources::ReadExecutableFile(*exe);
        const ByteView section =
            resources::FindElfSection(ByteView(file), resources::kSectionName);
        fmt::print("{:<16} {:>4} {:>8}\n", "Type", "Id", "Bytes");
        for (const auto& entry : resources::ParseResourceSection(section)) {
          fmt::print("{:<16} {:>4} {:>8}\n", entry.type, entry.id, entry.bytes.size());
        }
        fmt::print("\n");
        PrintVersionBlock(resources::DecodeVersionBlock(resources::FindResourceInSection(
            section, resources::kTypeVersion, resources::kServerResourceId)));
      });
    });
  }
}

}  // namespace tessel::cli
