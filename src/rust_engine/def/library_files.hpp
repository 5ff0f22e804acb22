#pragma once
// The library crates' files as the engine reads them behind the load and on the spot: each file read
// once, whoever needs it first, and the fill that reads only the files their module trees reach,
// round by round (each round reads, in parallel, the module files the def maps of the previous round
// could not find yet), so the parts of a library that no `mod` with a holding cfg names are never read.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "rust_engine/def/crate_graph.hpp"
#include "rust_engine/def/database.hpp"
#include "rust_engine/syntax/vfs.hpp"

namespace kovix::rust_engine {

// The library files read so far, shared by the fill behind the load and the questions that read
// files on the spot: each file is read once, by whoever needs it first; the others wait for it.
class LibraryFiles {
 public:
  // `vfs` holds every library path already; `trees` keeps the syntax trees of the library's files.
  // A file above the size bound is read as empty, with one line to `log`.
  LibraryFiles(std::shared_ptr<const Vfs> vfs, std::shared_ptr<TreeCache> trees, Logger log = {});
  // A file read already (before the load was ready).
  void adopt(FileId file, std::shared_ptr<const ParsedFile> parsed);
  // Reads and parses, in parallel, those of `files` nobody has read yet, and waits for those
  // another thread is reading. Past `deadline` (or once `stop` is set) it starts no other file:
  // those stay unread. With `yields` (the fill), it starts no file while a question reads.
  void read(const std::vector<FileId>& files, std::optional<std::chrono::steady_clock::time_point> deadline,
            const std::atomic<bool>* stop = nullptr, bool yields = false);
  // Holds the readers that yield while a question reads on the spot.
  class Urgent {
   public:
    explicit Urgent(LibraryFiles& files);
    ~Urgent();
    Urgent(const Urgent&) = delete;
    Urgent& operator=(const Urgent&) = delete;

   private:
    LibraryFiles& files_;
  };
  // Returns once no question reads (or `stop` is set).
  void wait_for_questions(const std::atomic<bool>* stop);
  // Null while unread (or unreadable).
  std::shared_ptr<const ParsedFile> get(FileId file) const;
  // Whether one of `files` is still to be read: nobody got to it yet, or its parse would have run
  // past a reader's deadline.
  bool any_unread(const std::vector<FileId>& files) const;
  const std::shared_ptr<const Vfs>& vfs() const { return vfs_; }

 private:
  enum class State : std::uint8_t { kUnread, kReading, kRead };
  std::shared_ptr<const Vfs> vfs_;
  std::shared_ptr<TreeCache> trees_;  // for the library's syntax trees, apart from the workspace's
  Logger log_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<State> state_;
  std::vector<std::shared_ptr<const ParsedFile>> files_;
  int urgent_ = 0;  // questions reading on the spot
};

// Files read behind the load, off the host's thread: their parsed texts and the semantic computed
// over them, which the host takes in at its next change or snapshot.
struct FilledFiles {
  std::vector<std::pair<FileId, std::shared_ptr<const ParsedFile>>> files;
  std::shared_ptr<const Semantic> semantic;  // reused for the crates it covers
  // The workspace as the fill found it with every library file read, its semantic computed: what
  // the host's first question after the fill would compute, when nothing changed meanwhile.
  std::shared_ptr<const DbState> whole;
  std::uint64_t base_file_set_version = 0;  // the host's when the fill started
  std::string note;                         // logged when the host takes the files in
  bool failed = false;                      // the note says why the fill stopped
};

struct LibraryInputs {
  std::shared_ptr<LibraryFiles> files;
  std::shared_ptr<const CrateGraph> graph;
  std::uint64_t file_set_version = 0;
  // The host's revision when the fill started, its semantic computed; with it, the fill ends by
  // computing the semantic of that revision with the whole library read (FilledFiles::whole).
  std::shared_ptr<const DbState> workspace;
  // The latest revision as the fill's computations see it (theirs are 0): the host moves it on to
  // cut them short when it stops the fill. None: they run to their end.
  std::shared_ptr<const std::atomic<std::uint64_t>> latest;
};

// Ends early, with what it has read, when `stop` is set.
FilledFiles read_library_files(const LibraryInputs& inputs, const std::atomic<bool>& stop);

}  // namespace kovix::rust_engine
