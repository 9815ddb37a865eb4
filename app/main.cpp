// Pelorin: converts one XQF game file to a DhtmlXQ document on standard
// output. Usage: Pelorin GBK|BIG5 FILE.
#include "app/conversion.h"
#include "platform/exceptions.h"
#include "platform/platform.h"
#include "platform/std_out.h"
#include "text/code_page.h"

namespace {

// Reports the exception being handled; called only inside a catch block.
void ReportLastChance() {
  try {
    throw;
  } catch (const pelorin::Exception& e) {
    pelorin::WriteStdOutDirect(
        pelorin::LastChanceReport(e.ClassName(), e.Address(), e.Message(),
                                  pelorin::platform::ModuleFileName()));
  } catch (...) {
    pelorin::WriteStdOutDirect(pelorin::LastChanceReport(
        "Exception", nullptr, "", pelorin::platform::ModuleFileName()));
  }
}

}  // namespace

int main(int argc, char** argv) {
  pelorin::platform::StartUp(argc, argv);
  pelorin::InitCodePageTable(pelorin::platform::AnsiCodePage(),
                             pelorin::platform::AnsiLeadBytes());
  int exitCode = 0;
  try {
    pelorin::RunMainSequence(pelorin::platform::ArgumentWords());
  } catch (...) {
    ReportLastChance();
    exitCode = 1;
  }
  // Output that never reached its file or pipe is a failed run, even though
  // no error line could be shown for it.
  if (!pelorin::FinishStdOut() && exitCode == 0) exitCode = 1;
  return exitCode;
}
