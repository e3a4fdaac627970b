/*
 * Starts from a blank record and sets six options to their first letters; the other fields stay
 * blank.
 */
#include "programs/shared/report_options.h"

namespace tresk {

ReportOptionsRecord first_report_options() {
  ReportOptionsRecord options = blank_record<ReportOptionsRecord>();
  options.option_5.set("A");
  options.option_6.set("N");
  options.option_16.set("N");
  options.option_17.set("Y");
  options.option_18.set("N");
  options.option_19.set("Y");
  return options;
}

}  // namespace tresk
