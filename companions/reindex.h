// KSLREIDX: rebuilds the indexes of the files named in the re-index list (the shared variables
// name it; one file a line, in the data directory) from their data and their dictionary entries,
// then chains to the next program, showing how far each file got. Each index is rebuilt beside
// the old one and put in place at once: it is the old one or the new one, never half of either.
// A key that repeats is reported and nothing is dropped: that file keeps the index it had.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "forms/batch_program.h"

namespace tresk {

class Reindex final : public BatchProgram {
 public:
  using BatchProgram::BatchProgram;

 protected:
  void run() override;

 private:
  std::vector<std::string> read_list();
};

// What rebuilding one file's index found wrong; empty when it was rebuilt. `progress` is told the
// part of the work done, from time to time.
std::string rebuild_listed_index(DataLayer& layer, const std::string& name,
                                 const std::function<void(double done)>& progress = {});

}  // namespace tresk
