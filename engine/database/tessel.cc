// The object's life, the public members forwarding to its state, and the one
// way a file is let go.
#include "engine/database/tessel_impl.hpp"

#include "engine/errors/db_error.hpp"

namespace tessel {

Tessel::Tessel() : Tessel(host::DefaultEnv()) {}
Tessel::Tessel(host::Env& env) : impl_(std::make_unique<TesselImpl>(env)) {}
Tessel::~Tessel() = default;

void Tessel::StartCreate() { impl_->StartCreate(); }
void Tessel::AddField(std::string& sFieldName, int16_t& nFieldType, int16_t& nFieldLen) {
  impl_->AddField(sFieldName, nFieldType, nFieldLen);
}
void Tessel::CreateDataBase(std::string& sWhatFile, int16_t& nOverWrite) {
  impl_->CreateDataBase(sWhatFile, nOverWrite);
}

void Tessel::OpenDataBase(std::string& sWhatFile) { impl_->OpenDataBase(sWhatFile); }
void Tessel::OpenDataBaseForReading(const std::string& path) { impl_->OpenDataBaseForReading(path); }
void Tessel::CloseDataBase() { impl_->CloseDataBase(); }
std::string Tessel::DatabaseName() { return impl_->DatabaseName(); }
int16_t Tessel::FieldCount() { return impl_->FieldCount(); }
std::string Tessel::FieldName(int16_t& Index) { return impl_->FieldName(Index); }
int16_t Tessel::FieldType(int16_t& Index) { return impl_->FieldType(Index); }
int16_t Tessel::FieldLength(int16_t& Index) { return impl_->FieldLength(Index); }
int16_t Tessel::get_RecordCount() { return impl_->get_RecordCount(); }

Variant Tessel::get_Field(const Variant& whatfield) { return impl_->get_Field(whatfield); }
void Tessel::put_Field(const Variant& whatfield, Variant& value) { impl_->put_Field(whatfield, value); }
void Tessel::AddNew() { impl_->AddNew(); }
int16_t Tessel::Update() { return impl_->Update(); }

void Tessel::MoveFirst() { impl_->MoveFirst(); }
void Tessel::MoveLast() { impl_->MoveLast(); }
void Tessel::MoveNext() { impl_->MoveNext(); }
void Tessel::MovePrevious() { impl_->MovePrevious(); }
int32_t Tessel::get_Record() { return impl_->get_Record(); }
void Tessel::put_Record(int32_t& n) { impl_->put_Record(n); }
int16_t Tessel::get_BOF() { return impl_->get_BOF(); }
int16_t Tessel::get_EOF() { return impl_->get_EOF(); }

void Tessel::FindFirst(std::string& FieldName, std::string& Comparison, Variant& SearchItem) {
  impl_->FindFirst(FieldName, Comparison, SearchItem);
}
int16_t Tessel::FindLast(std::string& FieldName, std::string& Comparison, Variant& SearchItem) {
  return impl_->FindLast(FieldName, Comparison, SearchItem);
}
void Tessel::FindNext() { impl_->FindNext(); }
void Tessel::FindPrevious() { impl_->FindPrevious(); }
int16_t Tessel::get_NoMatch() { return impl_->get_NoMatch(); }

bool Tessel::HoldsOpenDatabase() const noexcept { return impl_->HoldsOpenDatabase(); }
int32_t Tessel::DefinitionSize() const noexcept { return impl_->DefinitionSize(); }

TesselImpl::TesselImpl(host::Env& env) : env_(env) {}

// A database left open is closed with the object, so its handle and the
// host's hold on the file (which would refuse a delete) do not outlive it.
TesselImpl::~TesselImpl() { CloseFile(); }

// nFileNum is 0 afterwards whatever the host says: a close that fails still
// leaves no database open, and the object never touches that handle again.
void TesselImpl::CloseFile() noexcept {
  if (nFileNum == 0) return;
  const host::Handle h = nFileNum;
  nFileNum = 0;
  buffer_.CatalogueClosed();
  try {
    env_.Close(h);
  } catch (...) {
  }
}

}  // namespace tessel
