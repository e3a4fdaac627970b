/*
 * Gives the station a record in the shared registry file and brackets exclusive use of files with
 * updates to that record. register_station comes first, since later writes go to the position it
 * found. Taking exclusive use runs BeginExclusive on the files, whose names come back through the
 * layer's callback into lock_list_, and then writes that list; ending it blanks the list and gives
 * the files back.
 */
#include "core/station_registry.h"

#include "core/file_services.h"
#include "core/start_up.h"

namespace tresk {
namespace {

const PlainFileDescription kStationDescription{kStationFile, kStationRecordLength};
constexpr std::size_t kLockEntryWidth = 9;

bool is_empty(const StationRecord& record) {
  const char* bytes = record_bytes(record);
  return std::all_of(bytes, bytes + sizeof record, [](char c) { return c == '\0'; });
}

}  // namespace

StationRegistry::StationRegistry(DataLayer& layer)
    : layer_(layer), record_(blank_record<StationRecord>()) {
  // The callback holds this object's address, so the destructor clears it before the registry
  // goes.
  layer_.add_to_lock_list = [this](const std::string& name) { add_to_lock_list(name); };
}

StationRegistry::~StationRegistry() {
  layer_.add_to_lock_list = nullptr;
  if (state_.file_number == 0) return;
  // The registry's file goes with the registry, however its scope was left.
  try {
    close_station_file();
  } catch (...) {  // NOLINT(bugprone-empty-catch)
  }
}

int StationRegistry::call_station_file(FileOperation operation) {
  return call_record_file(layer_, kStationDescription, state_, operation,
                          {record_bytes(record_), sizeof record_});
}

std::string StationRegistry::own_station_number() const {
  if (layer_.multi_user_code() == 0) return "100";
  const std::string text = "00" + number_text(layer_.store().station_number());
  // The last three characters count: 7 becomes "007" and 12 becomes "012".
  return text.substr(text.size() - 3);
}

void StationRegistry::register_station() {
  call_station_file(FileOperation::Open);
  const std::string own = own_station_number();
  state_.current_position = 0;
  while (true) {
    const bool read = call_station_file(FileOperation::GetNext) == PlainStatus::Success;
    // Zeros after a failed read make the record look free, and the station's data is then inserted
    // instead of updated.
    if (!read) record_ = zero_record<StationRecord>();
    state_.current_position = state_.record_position;
    // A record with this station's number whose lock list still holds entries is passed over.
    const bool mine = record_.station_number == own && record_.lock_list.is_blank();
    if (is_empty(record_) || mine) {
      record_.lock_list.fill(' ');
      record_.user_id.set(layer_.user_id());
      record_.station_number.set(own);
      if (is_empty(record_) || !mine) record_.reserved_247.fill(' ');
      const int status = call_station_file(read ? FileOperation::Update : FileOperation::Insert);
      if (status == PlainStatus::Success) break;
      // Another station took the record meanwhile: look on.
    }
  }
  state_.current_position = state_.record_position;
}

void StationRegistry::add_to_lock_list(const std::string& prefixed_name) {
  // Each entry is cut or padded to nine characters, so that entries keep their places; 26 whole
  // ones fit the record's 240-character field.
  std::string entry = prefixed_name.substr(0, kLockEntryWidth);
  entry.resize(kLockEntryWidth, ' ');
  lock_list_ += entry;
  if (layer_.multi_user_code() == 0) return;
  // The lock name is the file's name.
  if (layer_.runtime().log_logical_record(prefixed_name.substr(1)) != 0) {
    throw ProgramError(ErrorNumber::AccessRefused,
                       {prefixed_name.substr(1), 19, 0, 0, layer_.runtime().last_error()});
  }
}

void StationRegistry::begin_exclusive_use(const ApplyToExclusiveFiles& apply_to_exclusive_files) {
  lock_list_.clear();
  apply_to_exclusive_files(FileOperation::BeginExclusive);
  // The names were logged one by one during the call above; here they are locked together.
  if (layer_.multi_user_code() != 0 && layer_.runtime().lock_logged_records() != 0) {
    lock_list_.clear();
    throw ProgramError(ErrorNumber::AccessRefused, {"", 19, 0, 0, layer_.runtime().last_error()});
  }
  record_.lock_list.set(lock_list_);
  write_station_record(apply_to_exclusive_files);
  layer_.lock_mode = 1;
}

void StationRegistry::end_exclusive_use(const ApplyToExclusiveFiles& apply_to_exclusive_files) {
  layer_.lock_mode = 0;
  record_.lock_list.fill(' ');
  write_station_record(apply_to_exclusive_files);
  give_back(apply_to_exclusive_files);
}

void StationRegistry::write_station_record(const ApplyToExclusiveFiles& apply_to_exclusive_files) {
  // Points the update at the record this station took in register_station.
  state_.current_position = state_.record_position;
  try {
    if (call_station_file(FileOperation::Update) != PlainStatus::Success) {
      throw ProgramError(ErrorNumber::NoFileNumber,
                         {kStationFile, 3, 0, 0, "The station registry could not be written."});
    }
  } catch (...) {
    give_back(apply_to_exclusive_files);
    // The rethrow stops both callers here: the beginning does not go on to set lock mode 1, and
    // the ending does not give the files back twice.
    throw;
  }
  if (layer_.multi_user_code() == 0) reset_disk(layer_);
}

void StationRegistry::give_back(const ApplyToExclusiveFiles& apply_to_exclusive_files) {
  layer_.lock_mode = 1;
  apply_to_exclusive_files(FileOperation::EndExclusive);
  lock_list_.clear();
  layer_.lock_mode = 0;
}

ExclusiveUse::ExclusiveUse(StationRegistry& registry, ApplyToExclusiveFiles apply)
    : registry_(registry), apply_(std::move(apply)) {
  // If this throws, the destructor does not run, so begin_exclusive_use has to clean up after
  // itself.
  registry_.begin_exclusive_use(apply_);
}

ExclusiveUse::~ExclusiveUse() {
  if (!held_) return;
  // Unwinding already: the failure that left the scope is the one to report.
  try {
    registry_.end_exclusive_use(apply_);
  } catch (...) {  // NOLINT(bugprone-empty-catch)
  }
}

void ExclusiveUse::end() {
  // Cleared first, so that a failure below does not make the destructor give the files back a
  // second time.
  held_ = false;
  registry_.end_exclusive_use(apply_);
}

void StationRegistry::close_station_file() {
  call_station_file(FileOperation::Close);
}

}  // namespace tresk
