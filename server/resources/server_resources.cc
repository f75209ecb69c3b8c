/*
 * Fills in the server's version data and packs it with the icon, type library and interface id
 * into one section blob. ServerResourceSection encodes the parts and hands them to a
 * ResourceSectionWriter. All five share one id and differ by type name, which is what keeps the
 * writer from refusing them as duplicates.
 */
#include "server/resources/server_resources.hpp"

#include "server/interface/tessel_interface.hpp"
#include "server/resources/icon.hpp"
#include "server/resources/resource_section.hpp"

namespace tessel::resources {

VersionInfo ServerVersionInfo() {
  VersionInfo info;
  // The upper 16 bits hold the first number and the lower 16 the second, so 0x00010000 is 1.0. The
  // version texts below are separate strings and have to be changed along with these words.
  info.fixed.file_version_ms = 0x00010000;  // 1.0
  info.fixed.file_version_ls = 0x00000000;  // .0.0
  info.fixed.product_version_ms = 0x00010000;
  info.fixed.product_version_ls = 0x00000000;
  info.fixed.flags_mask = 0;
  info.fixed.flags = 0;
  info.fixed.os = kOsDosWindows16;
  info.fixed.file_type = kFileTypeApplication;
  info.fixed.file_subtype = 0;
  info.string_tables.push_back({std::string(kStringTableKey),
                                {
                                    {"CompanyName", "The Tessel team"},
                                    {"FileVersion", "1.00"},
                                    {"InternalName", "TSSL16"},
                                    {"LegalCopyright", "Copyright \xA9 The Tessel team"},
                                    {"OriginalFilename", "TSSL16.EXE"},
                                    {"ProductName", "Tessel Ole Server"},
                                    {"ProductVersion", "1.00"},
                                    {"OLESelfRegister", ""},
                                }});
  // 1252 is 0x04E4, so this pair names the same language and code page as the table key 040904E4.
  info.translations.emplace_back(0x0409, 1252);
  return info;
}

Bytes ServerResourceSection() {
  const Bytes image = ServerIconImage();

  ResourceSectionWriter writer;
  writer.Add(kTypeVersion, kServerResourceId, EncodeVersionBlock(ServerVersionInfo()));
  // The group records the image's size and the id of the ICON added next, so both calls must use
  // the same image and id.
  writer.Add(kTypeGroupIcon, kServerResourceId,
             EncodeIconGroup({{kIconSide, kIconSide, kIconColours, 1, kIconBitsPerPixel,
                               static_cast<uint32_t>(image.size()), kServerResourceId}}));
  writer.Add(kTypeIcon, kServerResourceId, image);
  writer.Add(kTypeTypeLib, kServerResourceId, server::TesselTypeLibraryBytes());
  writer.Add(kTypeInterfaceId, kServerResourceId, InterfaceIdResource(server::kInterfaceId));
  return writer.Finish();
}

}  // namespace tessel::resources
