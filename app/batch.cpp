#include "app/batch.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <set>
#include <string>
#include <utility>

#include "app/command_line.h"
#include "app/conversion.h"
#include "platform/exceptions.h"
#include "platform/platform.h"
#include "platform/std_out.h"
#include "xqf/judgement.h"
#include "xqf/mask_pool.h"

namespace pelorin {
namespace {

// Past this many copies beside a game (NAME (9999).txt) a folder is taken
// to be one that cannot hold another.
constexpr int32_t kMostCopies = 9999;

Text Lower(std::string_view text) {
  Text lower(text);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z')
      c = static_cast<char>(c + 0x20);
  }
  return lower;
}

// A decimal number of at most six digits, 1 or more.
std::optional<int32_t> WorkerCount(std::string_view word) {
  if (word.empty() || word.size() > 6)
    return std::nullopt;
  int32_t n = 0;
  for (const char c : word) {
    if (c < '0' || c > '9')
      return std::nullopt;
    n = n * 10 + (c - '0');
  }
  if (n < 1)
    return std::nullopt;
  return n;
}

// The file name part of `path` and the folder before it ("" for none).
std::pair<Text, Text> SplitPath(std::string_view path) {
  const size_t start = platform::FileNameStart(path);
  return {Text(path.substr(0, start)), Text(path.substr(start))};
}

// Where the document of one game goes while it is written and once whole.
// The temporary file is made at the first byte, in the document's own
// folder (made first under OUTDIR), so that the rename cannot cross
// devices; everything written goes into it unchanged. A failure is kept
// for Close and never raised: the conversion, and its judgement, go on as
// they would, and the batch then says why the document is not there.
class DocumentFile : public OutputSink {
 public:
  DocumentFile(std::string_view folder, std::string_view name, bool makeFolder)
      : FFolder(folder), FName(name), FMakeFolder(makeFolder) {}
  ~DocumentFile() override { Discard(); }

  platform::StdOutState Open() override { return {0, false}; }
  int32_t Write(const uint8_t* bytes, size_t count) override {
    if (!FOpened)
      Create();
    if (FError == 0)
      FError = FFile.Write(bytes, count);
    return 0;
  }

  // Closes the temporary file; 0, or the first error met on the way.
  int32_t Close() {
    if (!FOpened && FError == 0)
      Create();  // a document of no bytes
    const int32_t error = FFile.Close();
    if (FError == 0)
      FError = error;
    return FError;
  }
  // Gives the closed file its name: the first free one of NAME.txt,
  // NAME (2).txt... with `keep`, else NAME.txt, replaced. The path it got,
  // or the error.
  std::pair<Text, int32_t> Place(bool keep) {
    for (int32_t copy = 1; copy <= (keep ? kMostCopies : 1); ++copy) {
      const Text target = JoinPath(FFolder, CopyName(FName, copy));
      const int32_t error = platform::RenameFile(FTemporary, target, !keep);
      if (error == platform::kNameTaken)
        continue;
      if (error == 0)
        FTemporary.clear();
      return {target, error};
    }
    return {Text(), platform::kNameTaken};
  }
  // Puts the closed file over `target`; 0, or the error.
  int32_t Replace(std::string_view target) {
    const int32_t error = platform::RenameFile(FTemporary, target, true);
    if (error == 0)
      FTemporary.clear();
    return error;
  }
  // Removes the temporary file, if there is one.
  void Discard() {
    FFile.Close();
    if (!FTemporary.empty())
      platform::RemoveFile(FTemporary);
    FTemporary.clear();
  }

 private:
  void Create() {
    FOpened = true;
    if (FMakeFolder && !FFolder.empty()) {
      FError = platform::MakeDirectories(FFolder);
      if (FError != 0)
        return;
    }
    for (int32_t k = 1; k <= kMostCopies; ++k) {
      const Text path = JoinPath(
          FFolder, FName + ".txt.pelorin-" + std::to_string(k) + ".tmp");
      FError = FFile.CreateNew(path);
      if (FError == platform::kNameTaken)
        continue;
      if (FError == 0)
        FTemporary = path;
      return;
    }
  }

  Text FFolder;
  Text FName;
  bool FMakeFolder;
  platform::OutputFile FFile;
  Text FTemporary;
  bool FOpened = false;
  int32_t FError = 0;
};

// What converting one file gave.
struct Converted {
  Judgement Verdict;
  int32_t WriteError = 0;  // the document could not be written whole
  Text Written;            // where the document lies
};

// Converts `source` into `document` through the core's output path, with
// what `pool` holds; the document is closed, not yet named.
Converted ConvertInto(DocumentFile& document, std::string_view source,
                      CodePage codePage, const MaskPool* pool) {
  Converted result;
  ResetStdOut(&document);
  // ConvertFile raises only when its error line cannot be written, and
  // this sink never fails a write.
  result.Verdict = ConvertFile(source, codePage, pool);
  FinishStdOut();
  ResetStdOut(nullptr);
  result.WriteError = document.Close();
  return result;
}

// Phase one: the file alone, as the single-file program reads it. A game's
// document gets its name; anything else leaves no file behind. What a
// recovered mask was made of goes to `evidence`.
Converted ConvertAlone(const BatchFile& file, CodePage codePage,
                       std::optional<MaskEvidence>& evidence) {
  DocumentFile document(file.OutFolder, file.Name, !file.Beside);
  Converted result = ConvertInto(document, file.Source, codePage, nullptr);
  evidence = std::move(result.Verdict.Evidence);
  result.Verdict.Evidence.reset();
  if (!result.Verdict.Converted || result.WriteError != 0) {
    document.Discard();
    return result;
  }
  auto [written, error] = document.Place(file.Beside);
  result.Written = std::move(written);
  result.WriteError = error;
  if (error != 0)
    document.Discard();
  return result;
}

// Whether the pool may read a file better than it read alone, as
// `verdict` says: moves not read, or comment bytes left to the text model.
bool PoolMayHelp(const Judgement& verdict) {
  return verdict.Converted && (verdict.Reading == MaskReading::Unrecovered ||
                               verdict.CommentsGuessed);
}

// Whether the second reading `verdict` is one to keep: its moves read. A
// file whose moves are still not read reads as it did the first time.
bool BetterReading(const Judgement& verdict) {
  return verdict.Converted && verdict.Reading != MaskReading::Unrecovered;
}

// Phase two: the file again, with what all files taught. Its document
// replaces the one of phase one when its moves read.
Converted ConvertPooled(const BatchFile& file, const Text& written,
                        CodePage codePage, const MaskPool& pool) {
  const auto [folder, name] = SplitPath(written);
  DocumentFile document(folder, name, false);
  Converted result = ConvertInto(document, file.Source, codePage, &pool);
  result.Verdict.Evidence.reset();
  result.Written = written;
  if (!BetterReading(result.Verdict) || result.WriteError != 0) {
    document.Discard();
    return result;
  }
  result.WriteError = document.Replace(written);
  if (result.WriteError != 0)
    document.Discard();
  return result;
}

enum class Outcome : uint8_t { MovesRead, Problem, NotConverted };

// One file's way through the batch.
struct Entry {
  BatchFile File;
  Text Written;  // its document, once named
  Text Line;     // its line, once final
  Outcome Result = Outcome::NotConverted;
  bool Final = false;
  bool Again = false;  // to be read again with the pool
};

// The line and outcome that `converted` gives `entry`.
void Settle(Entry& entry, const Converted& converted) {
  if (converted.WriteError != 0 && converted.Verdict.Converted) {
    entry.Line =
        "could not be written: " + platform::ErrorText(converted.WriteError);
    entry.Result = Outcome::NotConverted;
  } else {
    entry.Line = JudgementLine(converted.Verdict);
    entry.Result = converted.Verdict.MovesRead() ? Outcome::MovesRead
                   : converted.Verdict.Converted ? Outcome::Problem
                                                 : Outcome::NotConverted;
  }
  entry.Written = converted.Written;
  entry.Final = true;
}

// Standard error: the lines in order and, on a terminal, a progress line
// that each line and the next progress overwrite.
class Console {
 public:
  Console() : FTerminal(platform::StdErrIsTerminal()) {}

  void Line(std::string_view text) {
    Text out = ClearProgress();
    out += text;
    out += platform::LineEnd();
    Write(out);
  }
  // Shows `text` as the progress line, at most about ten times a second.
  void Progress(std::string_view text) {
    if (!FTerminal)
      return;
    const auto now = std::chrono::steady_clock::now();
    if (now - FLastProgress < std::chrono::milliseconds(100))
      return;
    FLastProgress = now;
    Text out = ClearProgress();
    out += text;
    FProgressLength = text.size();
    Write(out);
  }
  void EndProgress() { Write(ClearProgress()); }

 private:
  Text ClearProgress() {
    if (FProgressLength == 0)
      return Text();
    Text out = "\r" + Text(FProgressLength, ' ') + "\r";
    FProgressLength = 0;
    return out;
  }
  static void Write(std::string_view bytes) {
    // Nowhere is left to tell a failure to standard error.
    platform::WriteStdErr(reinterpret_cast<const uint8_t*>(bytes.data()),
                          bytes.size());
  }

  bool FTerminal;
  size_t FProgressLength = 0;
  std::chrono::steady_clock::time_point FLastProgress;
};

// The batch over the entries found: both phases, the lines, the summary.
class Batch {
 public:
  Batch(std::vector<Entry> entries, const BatchOptions& options)
      : FEntries(std::move(entries)), FCode(options.Code) {
    FWorkers = options.Workers;
    if (FWorkers == 0) {
      FWorkers = static_cast<int32_t>(std::thread::hardware_concurrency());
    }
    FWorkers = std::max(FWorkers, 1);
    for (const Entry& entry : FEntries) {
      if (!entry.File.EmptyFolder)
        ++FFiles;
    }
  }

  int Run() {
    PhaseOne();
    PhaseTwo();
    FConsole.EndProgress();
    BatchCounts counts;
    bool emptyFolder = false;
    for (const Entry& entry : FEntries) {
      if (entry.File.EmptyFolder) {
        emptyFolder = true;
        continue;
      }
      ++counts.Files;
      switch (entry.Result) {
        case Outcome::MovesRead:
          ++counts.Converted;
          break;
        case Outcome::Problem:
          ++counts.Problems;
          break;
        case Outcome::NotConverted:
          ++counts.NotConverted;
          break;
      }
    }
    FConsole.Line(SummaryLine(counts));
    return counts.Converted == counts.Files && !emptyFolder ? 0 : 1;
  }

 private:
  struct AloneResult {
    Converted Result;
    std::optional<MaskEvidence> Evidence;
  };

  void PhaseOne() {
    RunOrdered<AloneResult>(
        FEntries.size(), FWorkers,
        [&](size_t i) {
          AloneResult r;
          if (!FEntries[i].File.EmptyFolder) {
            r.Result = ConvertAlone(FEntries[i].File, FCode, r.Evidence);
          }
          return r;
        },
        [&](size_t i, AloneResult& r) {
          Entry& entry = FEntries[i];
          // Learnt in the order of the files, so that the pool, and with it
          // every document, is the same whichever thread was first.
          if (r.Evidence)
            FPool.Learn(*r.Evidence);
          if (!entry.File.EmptyFolder) {
            Settle(entry, r.Result);
            ++FDone;
            if (PoolMayHelp(r.Result.Verdict) && r.Result.WriteError == 0) {
              entry.Final = false;
              entry.Again = true;
            } else {
              Text().swap(entry.Written);  // needed in phase two only
            }
          }
          ShowReady();
          FConsole.Progress("converting: " + std::to_string(FDone) + " of " +
                            std::to_string(FFiles) + " files");
        });
  }

  void PhaseTwo() {
    std::vector<size_t> again;
    for (size_t i = 0; i < FEntries.size(); ++i) {
      if (FEntries[i].Again)
        again.push_back(i);
    }
    // With nothing learnt, a second reading would read as the first did.
    if (FPool.Texts().empty())
      again.clear();
    RunOrdered<Converted>(
        again.size(), FWorkers,
        [&](size_t k) {
          const Entry& entry = FEntries[again[k]];
          return ConvertPooled(entry.File, entry.Written, FCode, FPool);
        },
        [&](size_t k, Converted& r) {
          Entry& entry = FEntries[again[k]];
          // Unless the moves now read, the first document stays, and
          // its line with it.
          if (r.WriteError == 0 && BetterReading(r.Verdict)) {
            Settle(entry, r);
          }
          entry.Final = true;
          ShowReady();
          FConsole.Progress(
              "reading again with what the other files "
              "taught: " +
              std::to_string(k + 1) + " of " + std::to_string(again.size()) +
              " files");
        });
    for (Entry& entry : FEntries)
      entry.Final = true;
    ShowReady();
  }

  // Writes the lines that are final, in order, up to the first that is not.
  void ShowReady() {
    while (FShown < FEntries.size() && FEntries[FShown].Final) {
      Entry& entry = FEntries[FShown++];
      FConsole.Line(entry.File.Source + ": " + entry.Line);
      Text().swap(entry.Line);
    }
  }

  std::vector<Entry> FEntries;
  CodePage FCode;
  int32_t FWorkers = 1;
  int32_t FFiles = 0;
  int32_t FDone = 0;
  size_t FShown = 0;
  MaskPool FPool;
  Console FConsole;
};

// Each .xqf file below the folder `folder`, whose documents go to
// `outFolder` (empty: beside them), in name order.
void WalkFolder(const Text& folder, const std::optional<Text>& outFolder,
                std::vector<BatchFile>& files) {
  std::optional<std::vector<platform::DirectoryEntry>> entries =
      platform::ListDirectory(folder);
  if (!entries)
    return;
  std::sort(entries->begin(), entries->end(),
            [](const platform::DirectoryEntry& a,
               const platform::DirectoryEntry& b) { return a.Name < b.Name; });
  for (const platform::DirectoryEntry& entry : *entries) {
    const Text path = JoinPath(folder, entry.Name);
    if (entry.Kind == platform::EntryKind::Directory) {
      if (entry.IsLink)
        continue;  // a link may lead back up the tree
      const std::optional<Text> below =
          outFolder ? std::optional<Text>(JoinPath(*outFolder, entry.Name))
                    : std::nullopt;
      WalkFolder(path, below, files);
      continue;
    }
    if (entry.Kind != platform::EntryKind::File || !IsXqfName(entry.Name)) {
      continue;
    }
    BatchFile file;
    file.Source = path;
    file.OutFolder = outFolder ? *outFolder : folder;
    file.Name = DocumentBaseName(entry.Name);
    file.Beside = !outFolder;
    files.push_back(std::move(file));
  }
}

void Usage(std::string_view problem) {
  Text out = "pelorin-batch: ";
  out += problem;
  out += platform::LineEnd();
  out += UsageText();
  platform::WriteStdErr(reinterpret_cast<const uint8_t*>(out.data()),
                        out.size());
}

// True when a word before "--" asks for help; the other words are then not
// read at all.
bool AsksForHelp(const std::vector<Text>& words) {
  for (const Text& word : words) {
    if (word == "--")
      return false;
    if (word == "--help" || word == "-h")
      return true;
  }
  return false;
}

// Takes the value of the option -o or -j into `options`. Empty when it is
// sound; else what is wrong with it.
Text TakeOptionValue(const Text& option, const Text& value,
                     BatchOptions& options) {
  if (option == "-o") {
    options.OutDir = TrimPathArgument(value);
    return options.OutDir->empty() ? Text("option -o needs a folder")
                                   : Text();
  }
  const std::optional<int32_t> n = WorkerCount(value);
  if (!n)
    return "option -j needs a number of 1 or more: " + value;
  options.Workers = *n;
  return {};
}

// Reads the words in order: options until "--", then the code word, then
// the paths. Empty when they are sound; else the usage error.
class WordReader {
 public:
  Text Read(const std::vector<Text>& words) {
    for (size_t i = 0; i < words.size(); ++i) {
      const Text& word = words[i];
      Text error;
      if (!optionsEnd_ && word.size() > 1 && word[0] == '-')
        error = ReadOption(words, i);
      else
        error = ReadOperand(word);
      if (!error.empty())
        return error;
    }
    if (!code_)
      return "no code word and no file given";
    if (options_.Paths.empty())
      return "no file or folder given";
    options_.Code = *code_;
    return {};
  }

  BatchOptions& Options() { return options_; }

 private:
  // The option at words[i]; moves i past its value when it takes one.
  Text ReadOption(const std::vector<Text>& words, size_t& i) {
    const Text& word = words[i];
    if (word == "--") {
      optionsEnd_ = true;
      return {};
    }
    if (word != "-o" && word != "-j")
      return "unknown option " + word;
    if (i + 1 == words.size())
      return "option " + word + " needs a value";
    return TakeOptionValue(word, words[++i], options_);
  }

  Text ReadOperand(const Text& word) {
    if (!code_) {
      code_ = CodePageOfWord(word);
      return code_ ? Text() : "the code word must be GBK or BIG5, not " + word;
    }
    Text path = TrimPathArgument(word);
    if (path.empty())
      return "an empty path";
    options_.Paths.push_back(std::move(path));
    return {};
  }

  BatchOptions options_;
  std::optional<CodePage> code_;
  bool optionsEnd_ = false;
};

}  // namespace

Text UsageText() {
  Text text;
  std::string_view rest = kBatchUsageText;
  while (!rest.empty()) {
    const size_t end = rest.find('\n');
    text += rest.substr(0, end);
    text += platform::LineEnd();
    rest.remove_prefix(end + 1);
  }
  return text;
}

BatchWords ParseBatchWords(const std::vector<Text>& words) {
  BatchWords parsed;
  if (AsksForHelp(words)) {
    parsed.Help = true;
    return parsed;
  }
  WordReader reader;
  parsed.Error = reader.Read(words);
  if (parsed.Error.empty())
    parsed.Options = std::move(reader.Options());
  return parsed;
}

bool IsXqfName(std::string_view name) {
  return name.size() >= 4 && Lower(name.substr(name.size() - 4)) == ".xqf";
}

Text DocumentBaseName(std::string_view name) {
  const size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0)
    return Text(name);
  return Text(name.substr(0, dot));
}

Text CopyName(std::string_view name, int32_t copy) {
  Text result(name);
  if (copy > 1)
    result += " (" + std::to_string(copy) + ")";
  result += ".txt";
  return result;
}

Text JoinPath(std::string_view folder, std::string_view name) {
  Text path(folder);
  if (!folder.empty() && platform::FileNameStart(folder) != folder.size()) {
    path += platform::PathSeparator();
  }
  path += name;
  return path;
}

// Under an outdir, two games of one run can have documents of one name
// (x.xqf in two folders given, or a.xqf and a.XQF): each after the first
// gets NAME (2).txt and on, so that no document of the run replaces
// another. Names are compared without regard to ASCII letter case, as
// Windows compares them.
void GiveDistinctNames(std::vector<BatchFile>& files) {
  const auto key = [](const BatchFile& file, std::string_view name) {
    Text path = JoinPath(file.OutFolder, name);
    for (char& c : path)
      c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return path;
  };
  std::set<Text> taken;
  for (BatchFile& file : files) {
    if (file.Beside || file.EmptyFolder)
      continue;
    int32_t copy = 1;
    while (!taken.insert(key(file, CopyName(file.Name, copy))).second)
      ++copy;
    if (copy > 1)
      file.Name += " (" + std::to_string(copy) + ")";
  }
}

std::vector<BatchFile> FindBatchFiles(const BatchOptions& options) {
  std::vector<BatchFile> files;
  for (const Text& path : options.Paths) {
    const platform::EntryKind kind = platform::KindOf(path);
    if (kind == platform::EntryKind::Directory) {
      const size_t before = files.size();
      WalkFolder(path, options.OutDir, files);
      if (files.size() == before) {
        BatchFile empty;
        empty.Source = path;
        empty.EmptyFolder = true;
        files.push_back(std::move(empty));
      }
      continue;
    }
    if (kind != platform::EntryKind::File)
      continue;
    const auto [folder, name] = SplitPath(path);
    BatchFile file;
    file.Source = path;
    file.OutFolder = options.OutDir ? *options.OutDir : folder;
    file.Name = DocumentBaseName(name);
    file.Beside = !options.OutDir;
    files.push_back(std::move(file));
  }
  GiveDistinctNames(files);
  return files;
}

Text SummaryLine(const BatchCounts& counts) {
  return std::to_string(counts.Files) +
         (counts.Files == 1 ? " file: " : " files: ") +
         std::to_string(counts.Converted) + " converted, " +
         std::to_string(counts.Problems) + " with a problem, " +
         std::to_string(counts.NotConverted) + " not converted";
}

int RunBatch(const std::vector<Text>& words) {
  const BatchWords parsed = ParseBatchWords(words);
  if (parsed.Help) {
    const Text usage = UsageText();
    platform::WriteStdOut(reinterpret_cast<const uint8_t*>(usage.data()),
                          usage.size());
    return 0;
  }
  if (!parsed.Options) {
    Usage(parsed.Error);
    return 2;
  }
  const BatchOptions& options = *parsed.Options;
  for (const Text& path : options.Paths) {
    if (platform::KindOf(path) == platform::EntryKind::None) {
      Usage("no such file or folder: " + path +
            platform::MissingPathNote(path));
      return 2;
    }
  }
  if (options.OutDir) {
    const int32_t error = platform::MakeDirectories(*options.OutDir);
    if (error != 0) {
      Usage("cannot make the folder " + *options.OutDir + ": " +
            platform::ErrorText(error));
      return 2;
    }
  }
  std::vector<Entry> entries;
  for (BatchFile& file : FindBatchFiles(options)) {
    Entry entry;
    entry.File = std::move(file);
    if (entry.File.EmptyFolder) {
      entry.Line = "no .xqf file in this folder or below it";
      entry.Final = true;
    }
    entries.push_back(std::move(entry));
  }
  return Batch(std::move(entries), options).Run();
}

}  // namespace pelorin
