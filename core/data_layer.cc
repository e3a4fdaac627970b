/*
 * Passes file operations to the run-time extension and turns failures there or in the store into
 * program errors. A file block first asks whether its module is installed, then hands its call
 * variables to the generic call, which changes them in place. A transaction wraps the store's own,
 * so the writes made during its life are kept only once its commit has succeeded.
 */
#include "core/data_layer.h"

namespace tresk {

DataLayer::DataLayer(store::Store& store, SharedCommon& common, Clock& clock)
    : common_(common),
      clock_(clock),
      runtime_(store, std::span<const char, 256>(common.file_creation_block)) {}

bool DataLayer::installed(Module module) const {
  switch (module) {
    case Module::Always:
      return true;
    case Module::Ledger:
      return common_.ledger_installed != 0;
    case Module::Receivables:
      return common_.receivables_installed != 0;
    case Module::Payables:
      return common_.payables_installed != 0;
    case Module::Production:
      return common_.production_installed != 0;
    case Module::ProductionControl:
      return common_.production_installed != 0 ||
             common_.chain_parameters.read_production_control();
    case Module::LedgerAndProduction:
      return common_.ledger_installed != 0 && common_.production_installed != 0;
    case Module::Media:
      return common_.media_installed != 0;
    case Module::Checkbook:
      return common_.chain_parameters.checkbook_installed();
  }
  return false;
}

void DataLayer::call_data_file(FileCallVariables& call) {
  if (call.file_operation == FileOperation::BeginExclusive) {
    // The name gains a leading character that holds its length: "GLCTL" becomes six characters,
    // the first with code 5. The change stays in the caller's variables; a file block fills new
    // ones for each call, so its own name keeps its plain form.
    call.file_name = std::string(1, static_cast<char>(call.file_name.size())) + call.file_name;
    if (add_to_lock_list) add_to_lock_list(call.file_name);
  }
  runtime_.run_file_operation(call);
  // Only an error word raises. A file status without one comes back in `call`, and the caller has
  // to test it.
  if (call.error_word != 0) {
    throw ProgramError(call.error_word,
                       {call.file_name, static_cast<int>(call.file_operation), call.file_status,
                        call.second_status, runtime_.last_error()});
  }
  if (call.file_operation == FileOperation::GetKey) key_result = call.position_key;
}

void raise_file_failure(const std::string& file, FileOperation operation, int status,
                        const std::string& explanation) {
  throw ProgramError(ErrorNumber::FileStepFailed,
                     {file, static_cast<int>(operation), status, 0, explanation});
}

void raise_store_failure(const std::exception& failure) {
  const StoreFailure described = describe_store_failure(failure);
  throw ProgramError(described.error, {described.file, 0, 0, 0, described.text});
}

Transaction::Transaction(DataLayer& layer) {
  try {
    scope_ = std::make_unique<store::Transaction>(layer.store());
  } catch (const store::StoreError& error) {
    raise_store_failure(error);
  }
}

Transaction::~Transaction() = default;

void Transaction::commit() {
  try {
    scope_->commit();
  } catch (const store::StoreError& error) {
    raise_store_failure(error);
  } catch (const store::SystemError& error) {
    raise_store_failure(error);
  }
}

}  // namespace tresk
