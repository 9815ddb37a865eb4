// Pelorin: converts one XQF game file to a DhtmlXQ document on standard
// output. Usage: Pelorin GBK|BIG5 FILE.
#include <cstdint>

#include "app/conversion.h"
#include "app/exceptions.h"
#include "app/platform.h"
#include "app/std_out.h"
#include "text/code_page.h"

namespace {

using pelorin::Text;

// "Exception <class> in module <file> at <address>.\r\n<message>[.]\r\n\r\n"
Text LastChanceReport(const char* className, const void* address,
                      const Text& message) {
  // The address as 16 hexadecimal digits, upper case.
  const auto value = reinterpret_cast<uintptr_t>(address);
  Text where;
  for (int shift = 60; shift >= 0; shift -= 4) {
    where += "0123456789ABCDEF"[(value >> shift) & 0xF];
  }
  Text report = "Exception ";
  report += className;
  report += " in module ";
  report += pelorin::platform::ModuleFileName();
  report += " at ";
  report += where;
  report += ".\r\n";
  report += message;
  if (!message.empty() && message.back() != '.') report += '.';
  report += "\r\n\r\n";
  return report;
}

// Reports the exception being handled; called only inside a catch block.
void ReportLastChance() {
  try {
    throw;
  } catch (const pelorin::Exception& e) {
    pelorin::WriteStdOutDirect(
        LastChanceReport(e.ClassName(), e.Address(), e.Message()));
  } catch (...) {
    pelorin::WriteStdOutDirect(LastChanceReport("Exception", nullptr, ""));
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
