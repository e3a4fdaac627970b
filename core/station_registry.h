// The station registry TRTRANS.DAT and exclusive use of files. A program that must have files
// to itself for one operation registers its station, takes exclusive use just around that
// operation, and notes the files it holds in its station's record meanwhile. The registry closes
// its file when it goes.
#pragma once

#include <functional>
#include <string>

#include "core/record_file.h"
#include "core/records/suite.h"

namespace tresk {

// Runs the pending operation (BeginExclusive or EndExclusive) on each file that the program
// needs to itself, through each file's block.
using ApplyToExclusiveFiles = std::function<void(FileOperation)>;

class StationRegistry {
 public:
  explicit StationRegistry(DataLayer& layer);
  ~StationRegistry();
  StationRegistry(const StationRegistry&) = delete;
  StationRegistry& operator=(const StationRegistry&) = delete;

  // Opens the registry and gives this station a record: its own, or the first free one.
  void register_station();
  // Error 249 when the files cannot be locked, 246 when the station record cannot be written;
  // either way nothing is left held. Programs hold exclusive use through ExclusiveUse.
  void begin_exclusive_use(const ApplyToExclusiveFiles& apply_to_exclusive_files);
  // Gives the files back, even when the station record cannot be written (error 246 then).
  void end_exclusive_use(const ApplyToExclusiveFiles& apply_to_exclusive_files);
  void close_station_file();

  int call_station_file(FileOperation operation);
  // Run by the data-file call for BeginExclusive, with the length-prefixed name.
  void add_to_lock_list(const std::string& prefixed_name);

  // "100" single-user; on a network the station's number as three digits.
  std::string own_station_number() const;
  const StationRecord& record() const { return record_; }
  std::int64_t record_number() const { return state_.record_position; }
  const std::string& lock_list() const { return lock_list_; }

 private:
  // Writes the lock list to this station's record; when it cannot be written, the files are
  // given back before the error is raised.
  void write_station_record(const ApplyToExclusiveFiles& apply_to_exclusive_files);
  // Ends exclusive use of the files, with the lock mode the call needs.
  void give_back(const ApplyToExclusiveFiles& apply_to_exclusive_files);

  DataLayer& layer_;
  PlainFileState state_;
  StationRecord record_;
  std::string lock_list_;
};

// Exclusive use of the files that `apply` names, for the life of a scope: taken as it is made,
// given back by end() or, when an exception leaves the scope first, as the scope unwinds.
class ExclusiveUse {
 public:
  ExclusiveUse(StationRegistry& registry, ApplyToExclusiveFiles apply);
  ~ExclusiveUse();
  ExclusiveUse(const ExclusiveUse&) = delete;
  ExclusiveUse& operator=(const ExclusiveUse&) = delete;
  // Gives the files back now; a failure to write the station record raises.
  void end();

 private:
  StationRegistry& registry_;
  ApplyToExclusiveFiles apply_;
  bool held_ = true;
};

inline constexpr const char* kStationFile = "TRTRANS.DAT";
inline constexpr std::uint32_t kStationRecordLength = 256;

}  // namespace tresk
