/*
 * Describes the object's automation interface as one compile-time table and derives the type
 * library and the dispatch of calls from it. Each entry ties a name, kind, id, parameters, result
 * and help to a Tessel member function through Bind. The interface description holds the table,
 * and the class and library descriptions point to that interface. A call goes from InvokeTessel
 * with the interface description to the generic dispatcher, which works on the object passed in.
 * The type library takes the other path, from the library description to a model and then to
 * bytes. The descriptions are constants with static storage, so the views and references handed
 * out stay valid.
 */
#include "server/interface/tessel_interface.hpp"

#include <array>
#include <string>

#include "automation/dispatch/member_handler.hpp"
#include "automation/dispatch/typelib_format.hpp"
#include "base/runtime_error.hpp"
#include "engine/errors/outside_text.hpp"

namespace tessel::server {
namespace {

using dispatch::Bind;
using dispatch::InvokeKind;
using dispatch::MemberDesc;
using dispatch::ParamDesc;
using dispatch::ValueType;

// The kind tells apart two entries with one dispatch id: Field stands at 0x68030030 once with kGet
// and once with kPut.
constexpr InvokeKind kMethod = InvokeKind::kMethod;
constexpr InvokeKind kGet = InvokeKind::kPropertyGet;
constexpr InvokeKind kPut = InvokeKind::kPropertyPut;
constexpr ValueType kVoid = ValueType::kVoid;
// Arguments are converted to the declared type before the member runs. For a kI2 index the text
// "2" arrives as 2, while 70000 does not fit and is refused as a type mismatch.
constexpr ValueType kI2 = ValueType::kI2;
constexpr ValueType kI4 = ValueType::kI4;
constexpr ValueType kText = ValueType::kText;
// Leaves the choice of subtype to the caller: Field's whatfield takes the text City as well as the
// number 1.
constexpr ValueType kVariant = ValueType::kVariant;

// What a text parameter is for decides the error of a text the object
// cannot hold (engine/errors/outside_text.hpp).
void RefuseFileName() { RaiseUnrepresentableText(TextUse::kFileName); }
// Used by AddField, by both Field entries and by the finds, so a field name that cannot be held
// raises the same error wherever it is passed.
void RefuseFieldName() { RaiseUnrepresentableText(TextUse::kFieldName); }
void RefuseComparison() { RaiseUnrepresentableText(TextUse::kComparison); }
// Stands on variant parameters, which need a refusal as well because they may carry text.
void RefuseValue() { RaiseUnrepresentableText(TextUse::kValue); }

// Parameter lists, shared by the entries that take the same ones.
constexpr ParamDesc kAddFieldParams[] = {{"sFieldName", kText, true, &RefuseFieldName},
                                         {"nFieldType", kI2, true},
                                         {"nFieldLen", kI2, true}};
constexpr ParamDesc kCreateParams[] = {{"sWhatFile", kText, true, &RefuseFileName},
                                       {"nOverWrite", kI2, true}};
constexpr ParamDesc kOpenParams[] = {{"sWhatFile", kText, true, &RefuseFileName}};
// The first parameter matches that of kFieldPutParams, since reading and assigning are two entries
// of one property and address the field in the same way.
constexpr ParamDesc kFieldGetParams[] = {{"whatfield", kVariant, false, &RefuseFieldName}};
// The assigned value of a property assignment stands last; the table gives
// it no name of its own, so it is called NewValue here.
constexpr ParamDesc kFieldPutParams[] = {{"whatfield", kVariant, false, &RefuseFieldName},
                                         {"NewValue", kVariant, true, &RefuseValue}};
// The argument is handed back in its declared type: a caller that passes the text "2" finds a
// 16-bit 2 in its place afterwards.
constexpr ParamDesc kIndexParams[] = {{"Index", kI2, true}};
// Record numbers start at 1. With three records, assigning 0 or 4 raises error 210.
constexpr ParamDesc kRecordPutParams[] = {{"NewValue", kI4, true}};
// A parameter's position is the id that a name look-up returns for it, so reordering changes what
// clients bind to: FieldName is 0, Comparison 1, SearchItem 2. FindNext and FindPrevious take no
// parameters because they go on with the search that FindFirst or FindLast set up; with none set
// up, FindNext raises error 280.
constexpr ParamDesc kFindParams[] = {{"FieldName", kText, true, &RefuseFieldName},
                                     {"Comparison", kText, true, &RefuseComparison},
                                     {"SearchItem", kVariant, true, &RefuseValue}};

constexpr std::span<const ParamDesc> kNone{};

// DO NOT CHANGE the names, kinds, parameters, types, dispatch ids, help
// strings or help contexts: clients bind to them. Table order is the order of
// the interface's entry points. BOF, EOF, RecordCount and NoMatch have no
// assignment entry, so assigning them is refused as a member that does not
// exist. Each entry runs the member function it is bound to; Bind refuses,
// while compiling, an entry whose parameters or result are not the
// function's.
constexpr MemberDesc kMembers[] = {
    Bind<&Tessel::StartCreate>({"StartCreate", kMethod, 0x6003001C, kNone, kVoid,
                                "Starts the process of creating a database.", 0}),
    Bind<&Tessel::AddField>(
        {"AddField", kMethod, 0x60030020, kAddFieldParams, kVoid,
         "Adds a Field to a Database description.  Fields must be added during a CreateDatabase "
         "Session.  And cannot be added after the database has been created.",
         2101}),
    Bind<&Tessel::CreateDataBase>(
        {"CreateDataBase", kMethod, 0x60030024, kCreateParams, kVoid,
         "Creates the physical database.  Used in conjunction with the StartCreate, and the "
         "AddFields method.",
         1701}),
    Bind<&Tessel::OpenDataBase>({"OpenDataBase", kMethod, 0x60030028, kOpenParams, kVoid,
                                 "Opens a database for use.", 501}),
    Bind<&Tessel::Update>({"Update", kMethod, 0x6003002C, kNone, kI2,
                           "Updates to record to reflect the changes to the data.", 100}),
    Bind<&Tessel::get_Field>({"Field", kGet, 0x68030030, kFieldGetParams, kVariant,
                              "Sets the value of the field.", 1301}),
    Bind<&Tessel::put_Field>({"Field", kPut, 0x68030030, kFieldPutParams, kVoid, "", std::nullopt}),
    Bind<&Tessel::AddNew>(
        {"AddNew", kMethod, 0x60030038, kNone, kVoid,
         "Adds a new record to the database. Used in conjunction with the Update method.", 2001}),
    Bind<&Tessel::MoveFirst>({"MoveFirst", kMethod, 0x6003003C, kNone, kVoid,
                              "Moves to the first record in the database.", 701}),
    Bind<&Tessel::MoveNext>({"MoveNext", kMethod, 0x60030040, kNone, kVoid,
                             "Moves to the next record in the database.", 701}),
    Bind<&Tessel::MovePrevious>({"MovePrevious", kMethod, 0x60030044, kNone, kVoid,
                                 "Moves to the previous record in the database.", 701}),
    Bind<&Tessel::MoveLast>({"MoveLast", kMethod, 0x60030048, kNone, kVoid,
                             "Moves to the last record in the database.", 701}),
    Bind<&Tessel::FieldCount>({"FieldCount", kMethod, 0x6003004C, kNone, kI2,
                               "Returns the number of fields in the database.", 1501}),
    Bind<&Tessel::get_BOF>(
        {"BOF", kGet, 0x68030050, kNone, kI2, "Tells you if you are on the first record.", 1901}),
    Bind<&Tessel::get_EOF>(
        {"EOF", kGet, 0x68030054, kNone, kI2, "Tells you if you are on the Last record.", 1901}),
    Bind<&Tessel::CloseDataBase>(
        {"CloseDataBase", kMethod, 0x60030058, kNone, kVoid, "Closes the open database.", 1801}),
    Bind<&Tessel::FieldName>({"FieldName", kMethod, 0x6003005C, kIndexParams, kText,
                              "Returns the name of the field.", 1101}),
    Bind<&Tessel::FieldLength>({"FieldLength", kMethod, 0x60030060, kIndexParams, kI2,
                                "Returns the length of the field.", 1201}),
    Bind<&Tessel::FieldType>({"FieldType", kMethod, 0x60030064, kIndexParams, kI2,
                              "Returns the type of the field.", 1001}),
    Bind<&Tessel::get_RecordCount>({"RecordCount", kGet, 0x68030068, kNone, kI2,
                                    "Returns the number of records in the database.", 301}),
    Bind<&Tessel::get_NoMatch>({"NoMatch", kGet, 0x6803006C, kNone, kI2,
                                "Tells you wether the last Find method found a record.", 601}),
    Bind<&Tessel::get_Record>({"Record", kGet, 0x68030070, kNone, kI4,
                               "Moves the database to the specified record.", 101}),
    Bind<&Tessel::put_Record>(
        {"Record", kPut, 0x68030070, kRecordPutParams, kVoid, "", std::nullopt}),
    Bind<&Tessel::FindFirst>({"FindFirst", kMethod, 0x60030078, kFindParams, kVoid,
                              "Finds the first field matching the criteria.", 901}),
    Bind<&Tessel::FindNext>(
        {"FindNext", kMethod, 0x6003007C, kNone, kVoid,
         "Finds the next record that matches the criteria.  Must do a FindFirst or FindLast before "
         "calling this function.",
         801}),
    Bind<&Tessel::FindPrevious>(
        {"FindPrevious", kMethod, 0x60030080, kNone, kVoid,
         "Finds the previous record that matches the criteria.  Must do a FindFirst or FindLast "
         "before calling this function.",
         801}),
    Bind<&Tessel::FindLast>({"FindLast", kMethod, 0x60030084, kFindParams, kI2,
                             "Finds the last field that matches the criteria.", 901}),
    Bind<&Tessel::DatabaseName>({"DatabaseName", kMethod, 0x60030088, kNone, kText,
                                 "Returns the name of the currently opened database.", 1601}),
};
// There are 28 entries for 26 names, because Field and Record each have a read and an assignment.
// An entry added or dropped by accident stops the build here.
static_assert(std::size(kMembers) == 28);

// The error source is set once for the whole interface, so a catalogue error names the same source
// whichever member raised it.
constexpr dispatch::InterfaceDesc kInterface{
    .name = kInterfaceName,
    .guid = kInterfaceId,
    .base = "IDispatch",
    .flags = dispatch::kTypeHidden | dispatch::kTypeDual | dispatch::kTypeNonExtensible |
             dispatch::kTypeOleAutomation,
    .version = {1, 0},
    .helpString = "",
    .helpContext = 0,
    .members = kMembers,
    .errorSource = kErrorSource,
};

// In the built type library this pointer becomes the class's single implemented interface, marked
// as the default one.
constexpr dispatch::ClassDesc kClass{
    .name = kClassName,
    .guid = kClassId,
    .flags = dispatch::kTypeCanCreate,
    .version = {1, 0},
    .helpString = "",
    .helpContext = 0,
    .defaultInterface = &kInterface,
};

// The root from which the type library is built. Its iface and the class's defaultInterface must
// be the same description, as the class refers to the interface by its place in the library's type
// list. The help file here belongs to the library; error records carry their own.
constexpr dispatch::LibraryDesc kLibrary{
    .name = kLibraryName,
    .guid = kLibraryId,
    .version = {1, 0},
    .lcid = kLibraryLcid,
    .flags = 0,
    .helpString = "Tessel Ole Server 16 Bit",
    .helpFile = "TESSEL.HLP",
    .helpContext = 0,
    .iface = &kInterface,
    .coclass = &kClass,
};

}  // namespace

// A view of the static table, not a copy; the three functions below likewise return references to
// the constants above.
std::span<const dispatch::MemberDesc> TesselMembers() { return kMembers; }
const dispatch::InterfaceDesc& TesselInterface() { return kInterface; }
const dispatch::ClassDesc& TesselClass() { return kClass; }
const dispatch::LibraryDesc& TesselLibrary() { return kLibrary; }

// The parameters whose refused text is a file name's are the paths.
bool IsDatabasePath(const dispatch::ParamDesc& param) {
  // The refusal function's address serves as the mark of a path, so no separate flag has to be
  // kept in step. It holds for sWhatFile of CreateDataBase and OpenDataBase and for no other
  // parameter in the table. A new path parameter must be given RefuseFileName, or clients will not
  // make it absolute.
  return param.refuseText == &RefuseFileName;
}

dispatch::TypeLibrary TesselTypeLibrary() { return dispatch::BuildTypeLibrary(kLibrary); }

// Serializes a library built afresh from the table, so the bytes follow any change to an entry.
// Loading them gives back a library equal to TesselTypeLibrary().
Bytes TesselTypeLibraryBytes() {
  return dispatch::SerializeTypeLibrary(TesselTypeLibrary());
}

// The arguments are both input and output, so the caller's variants may change: AddField with type
// 3 and length 8 hands back length 0, and with type 10 and the text "12" it hands back the number
// 12. Flags may be combined, as when FieldCount is called as method and property read at once. An
// error raised by a member comes back in the result's status and error record.
dispatch::InvokeResult InvokeTessel(Tessel& object, dispatch::DispId dispid, uint16_t flags,
                                    std::span<Variant> args) {
  // The handlers in kInterface are bound to Tessel's member functions, so the pointer passed with
  // it must be to a Tessel; the typed parameter above ensures that.
  return dispatch::Invoke(kInterface, &object, dispid, flags, args);
}

}  // namespace tessel::server
