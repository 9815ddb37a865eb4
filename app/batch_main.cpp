// pelorin-batch: converts game files and folders of them, each game into a
// text file of its own. Usage: pelorin-batch GBK|BIG5 [-o OUTDIR] PATH...
#include <string_view>

#include "app/batch.h"
#include "platform/exceptions.h"
#include "platform/platform.h"
#include "text/code_page.h"

namespace {

void Report(std::string_view message) {
  pelorin::Text line = "pelorin-batch: stopped: ";
  line += message;
  line += pelorin::platform::LineEnd();
  pelorin::platform::WriteStdErr(reinterpret_cast<const uint8_t*>(line.data()),
                                 line.size());
}

}  // namespace

int main(int argc, char** argv) {
  pelorin::platform::StartUp(argc, argv);
  pelorin::InitCodePageTable(pelorin::platform::AnsiCodePage(),
                             pelorin::platform::AnsiLeadBytes());
  try {
    return pelorin::RunBatch(pelorin::platform::ArgumentWords());
  } catch (const pelorin::Exception& e) {
    Report(e.Message());
  } catch (const std::exception& e) {
    Report(e.what());
  } catch (...) {
    Report("an unknown failure");
  }
  return 1;
}
