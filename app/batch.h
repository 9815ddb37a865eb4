// The batch command: game files and folders of them, each game converted
// into a text file of its own, all read together so that the files teach
// each other their makers' mask texts. Usage:
// pelorin-batch GBK|BIG5 [-o OUTDIR] [-j N] PATH...
#ifndef PELORIN_APP_BATCH_H_
#define PELORIN_APP_BATCH_H_

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>
#include <vector>

#include "text/code_page.h"
#include "text/text.h"

namespace pelorin {

inline constexpr std::string_view kBatchUsageText =
    "Usage: pelorin-batch GBK|BIG5 [-o OUTDIR] [-j N] PATH...\n"
    "Converts XQF game files, and every .xqf file in the folders given and\n"
    "the folders below them, to DhtmlXQ documents, all read together.\n"
    "NAME.xqf becomes NAME.txt beside it; an existing NAME.txt is kept and\n"
    "the document goes to NAME (2).txt, NAME (3).txt and so on.\n"
    "  -o OUTDIR  write the documents under OUTDIR instead, the tree below\n"
    "             each folder given kept; documents there are replaced\n"
    "  -j N       convert at most N files at once (default: one per core)\n"
    "  --help     show this text\n"
    "One line per file on standard error, then a summary. Exit status: 0 when\n"
    "every game was converted with its moves read, 1 when one was not,\n"
    "2 for a usage error.\n";

// kBatchUsageText with the system's line ends (platform::LineEnd).
Text UsageText();

// What the argument words ask for.
struct BatchOptions {
  CodePage Code = 0;
  std::optional<Text> OutDir;
  int32_t Workers = 0;  // 0: one per core
  std::vector<Text> Paths;
};

// The argument words read: the options, the request for help, or what is
// wrong with them (a usage error) in plain words.
struct BatchWords {
  std::optional<BatchOptions> Options;
  bool Help = false;
  Text Error;
};
BatchWords ParseBatchWords(const std::vector<Text>& words);

// True when the file `name` ends in ".xqf", in any letter case.
bool IsXqfName(std::string_view name);

// The NAME of the document for the game file `name`: without ".xqf", or
// without whatever other last extension it has.
Text DocumentBaseName(std::string_view name);

// "NAME.txt" for `copy` 1, "NAME (2).txt" for 2 and so on.
Text CopyName(std::string_view name, int32_t copy);

// `folder` and `name` joined with the system's separator; `name` alone
// when `folder` is empty.
Text JoinPath(std::string_view folder, std::string_view name);

// One entry of the batch, in the order the files were found.
struct BatchFile {
  Text Source;         // the path the game is read from, shown on its line
  Text OutFolder;      // the folder its document goes to
  Text Name;           // the document is NAME.txt (or NAME (2).txt beside)
  bool Beside = true;  // beside the game: existing documents are kept
  // Not a file: a folder given that holds no .xqf file. Its line is ready.
  bool EmptyFolder = false;
};

// The files to convert for `options`: each file given, and each .xqf file
// in the folders given and the folders below them (symbolic links to
// folders are not followed), sorted by name within each folder. A folder
// given that holds none gets an entry of its own. Under an outdir, a
// document whose name an earlier file of the run has (in any letter case)
// is NAME (2).txt, or the next free copy. Every path must exist.
std::vector<BatchFile> FindBatchFiles(const BatchOptions& options);

// The counts behind the summary line.
struct BatchCounts {
  int32_t Files = 0;
  int32_t Converted = 0;     // with its moves read
  int32_t Problems = 0;      // a document, but moves unreadable or cut short
  int32_t NotConverted = 0;  // no document
};

// "12 files: 9 converted, 2 with a problem, 1 not converted".
Text SummaryLine(const BatchCounts& counts);

// Runs `work(i)` for i in 0..count-1 on `workers` threads and hands each
// result to `commit(i, result)` on the calling thread, in the order of i,
// as soon as it and all before it are done. At most a few results per
// worker wait at any time: a slow task holds the others back rather than
// letting results pile up. `work` must not throw.
template <typename Result, typename Work, typename Commit>
void RunOrdered(size_t count, int32_t workers, Work work, Commit commit) {
  const size_t threads = workers < 1 ? 1 : static_cast<size_t>(workers);
  const size_t window = 2 * threads + 2;
  std::vector<std::optional<Result>> slots(window);
  std::mutex mutex;
  std::condition_variable handOut;
  std::condition_variable done;
  size_t next = 0;       // the next task to hand out
  size_t committed = 0;  // the tasks committed so far
  const auto worker = [&] {
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
      handOut.wait(lock,
                   [&] { return next >= count || next < committed + window; });
      if (next >= count)
        return;
      const size_t i = next++;
      lock.unlock();
      Result result = work(i);
      lock.lock();
      slots[i % window] = std::move(result);
      done.notify_one();
    }
  };
  std::vector<std::thread> pool;
  for (size_t t = 0; t < threads && t < count; ++t)
    pool.emplace_back(worker);
  {
    std::unique_lock<std::mutex> lock(mutex);
    while (committed < count) {
      std::optional<Result>& slot = slots[committed % window];
      done.wait(lock, [&] { return slot.has_value(); });
      Result result = std::move(*slot);
      slot.reset();
      lock.unlock();
      commit(committed, result);
      lock.lock();
      ++committed;
      handOut.notify_all();
    }
  }
  for (std::thread& thread : pool)
    thread.join();
}

// The batch command over the argument `words`: the lines and the summary
// on standard error, the usage text on a usage error or for --help. The
// exit code: 0 when every game was converted with its moves read, 1 when
// one was not, 2 for a usage error.
int RunBatch(const std::vector<Text>& words);

}  // namespace pelorin

#endif  // PELORIN_APP_BATCH_H_
