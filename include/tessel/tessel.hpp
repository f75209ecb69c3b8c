// tessel::Tessel: one database object, the in-process form of the automation
// class `tessel`. Its public members are the interface's members, named as
// the member table names them; property entries follow the dual-interface
// convention (get_Record, put_Record, ...).
//
// Every failure throws tessel::Error. A member runs its checks in a fixed
// order before it changes anything they guard, so a failed check leaves the
// object as it was (CreateDataBase and OpenDataBase close an open database
// first).
//
// Objects share nothing; several objects and processes may open one file at
// once, without locks: the record count is computed from the file length on
// every call.
//
// The object's state lives behind this class (TesselImpl, inside the
// engine), so nothing here depends on how a member is carried out.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "tessel/error.hpp"
#include "tessel/variant.hpp"

namespace tessel {

namespace host {
class Env;
}  // namespace host
class TesselImpl;

class Tessel {
 public:
  // The object works on the real file system.
  Tessel();
  // The object works on the given host, which must outlive it (the
  // library's own in-memory and fault-injecting hosts, for tests).
  explicit Tessel(host::Env& env);
  ~Tessel();
  Tessel(const Tessel&) = delete;
  Tessel& operator=(const Tessel&) = delete;

  // Definition and creation.
  void StartCreate();
  void AddField(std::string& sFieldName, int16_t& nFieldType, int16_t& nFieldLen);
  void CreateDataBase(std::string& sWhatFile, int16_t& nOverWrite);

  // Opening, closing, schema queries. OpenDataBase asks the host for read
  // and write access, and fails (70) where only reading is allowed.
  void OpenDataBase(std::string& sWhatFile);
  void CloseDataBase();
  std::string DatabaseName();
  int16_t FieldCount();
  std::string FieldName(int16_t& Index);
  int16_t FieldType(int16_t& Index);
  int16_t FieldLength(int16_t& Index);
  int16_t get_RecordCount();

  // Editing.
  Variant get_Field(const Variant& whatfield);
  void put_Field(const Variant& whatfield, Variant& value);
  void AddNew();
  int16_t Update();

  // Cursor and moves.
  void MoveFirst();
  void MoveLast();
  void MoveNext();
  void MovePrevious();
  int32_t get_Record();
  void put_Record(int32_t& n);
  int16_t get_BOF();
  int16_t get_EOF();

  // Finding.
  void FindFirst(std::string& FieldName, std::string& Comparison, Variant& SearchItem);
  int16_t FindLast(std::string& FieldName, std::string& Comparison, Variant& SearchItem);
  void FindNext();
  void FindPrevious();
  int16_t get_NoMatch();

  // Beyond the interface: opens a database for reading only, as OpenDataBase
  // does in every other respect (the same checks, errors and failure text).
  // It asks the host for read access alone, so a file the caller may read
  // but not write (permissions, a read-only mount, an immutable file) opens.
  // Every write through it (Update) fails with 70 "Permission denied" and
  // changes nothing.
  void OpenDataBaseForReading(const std::string& path);

  // What the object holds, for a server that limits each client: whether a
  // database is open, and the entries of a definition being made (none while
  // a database is open: the catalogue is then the file's).
  bool HoldsOpenDatabase() const noexcept;
  int32_t DefinitionSize() const noexcept;

 private:
  // The engine's own readers (bulk appends, layout views) reach the state
  // through TesselImpl::Of.
  friend class TesselImpl;

  std::unique_ptr<TesselImpl> impl_;
};

}  // namespace tessel
