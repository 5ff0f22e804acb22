/*
 * Reads asset files within size and type limits, bakes them as image or SVG text, and keeps each
 * outcome, failures included, in a byte-bounded least-recently-used cache. The cache is keyed by
 * kind, src and path, and an entry is checked against the file's stamp. `bake_asset_file` joins
 * the src to the assets directory and goes through the cache, and `fit_module_budget` then caps a
 * module's total baked text. The code builders turn a baked text into a lazily built static plus a
 * closure that shares it, or turn an error message into a compile_error! closure.
 */
#include "codegen/asset_source.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <span>

#include "codegen/image_bake.hpp"
#include "codegen/names.hpp"
#include "codegen/svg/bake.hpp"
#include "support/unicode.hpp"

namespace kovix::codegen {

namespace {

constexpr AssetKindWords kImageWords{"__img_data", kBakedImagePrefix, "ImageData", "image"};
constexpr AssetKindWords kSvgWords{"__svg_data", kBakedSvgPrefix, "SvgData", "SVG"};

// As Rust's io::Error displays an operating-system error.
std::string os_error_text(int error) {
  return std::string(std::strerror(error)) + " (os error " + std::to_string(error) + ")";
}

struct FileRead {
  std::string bytes;
  std::optional<std::string> error;        // why it could not be read
  std::optional<std::uint64_t> too_large;  // its size, when over the limit
};

FileRead read_file(const std::filesystem::path& path) {
  FileRead read;
  // Non-blocking open and the type check keep a FIFO, a socket or a device named as an asset from
  // stalling generation: only a regular file is read. Regular files ignore the flag.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    read.error = os_error_text(errno);
    return read;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    read.error = os_error_text(errno);
    ::close(fd);
    return read;
  }
  if (!S_ISREG(st.st_mode)) {
    // A directory reports the EISDIR text; any other non-regular file gets a fixed phrase.
    read.error = S_ISDIR(st.st_mode) ? os_error_text(EISDIR) : std::string("not a regular file");
    ::close(fd);
    return read;
  }
  // The size is checked before any read, so an oversized file leaves `bytes` empty.
  if (static_cast<std::uint64_t>(st.st_size) > kMaxAssetFileBytes) {
    read.too_large = static_cast<std::uint64_t>(st.st_size);
    ::close(fd);
    return read;
  }
  read.bytes.reserve(static_cast<std::size_t>(st.st_size));
  char buffer[1 << 16];
  // Reads in 64 KiB chunks until end of file, retrying on EINTR. Other read errors end the loop
  // with `error` set.
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      read.error = os_error_text(errno);
      break;
    }
    read.bytes.append(buffer, static_cast<std::size_t>(n));
    if (read.bytes.size() > kMaxAssetFileBytes) {  // a file that grows while it is read
      read.too_large = read.bytes.size();
      break;
    }
  }
  ::close(fd);
  return read;
}

std::string bake_failure(AssetKind kind, std::string_view src, const std::string& display) {
  return "rsx: failed to bake " + std::string(asset_kind_words(kind).kind_word) + " asset `" +
         std::string(src) + "`: " + display;
}

AssetBake read_and_bake(const std::filesystem::path& path, std::string_view src, AssetKind kind) {
  FileRead read = read_file(path);
  std::string kind_word(asset_kind_words(kind).kind_word);
  auto not_found = [&](const std::string& why) {
    return Err("rsx: " + kind_word + " asset `" + std::string(src) + "` not found at " + path.string() +
               ": " + why);
  };
  // Open, stat and read failures all produce the "not found at" message, and so does an SVG that
  // is not valid UTF-8.
  if (read.error) return not_found(*read.error);
  if (read.too_large) {
    std::string why = "the file is " + std::to_string(*read.too_large) + " bytes; at most " +
                      std::to_string(kMaxAssetFileBytes) + " can be baked";
    return Err(bake_failure(
        kind, src, kind == AssetKind::Image ? ImageBakeError{why}.display() : SvgBakeError{why}.display()));
  }
  if (kind == AssetKind::Svg && !is_valid_utf8(read.bytes))
    return not_found("stream did not contain valid UTF-8");
  return bake_asset_content(read.bytes, src, kind);
}

std::string cache_key(const std::filesystem::path& path, std::string_view src, AssetKind kind) {
  // The kind letter and the NUL between src and path keep different triples from joining into one
  // key. For example, src "ab" with path "c" and src "a" with path "bc" stay distinct.
  std::string key(1, kind == AssetKind::Image ? 'i' : 's');
  key += src;
  key += '\0';
  key += path.string();
  return key;
}

std::size_t outcome_bytes(const AssetBake& outcome) {
  // Failures are cached too, so their message length counts toward the byte budget.
  return outcome.ok() ? (*outcome)->size() : outcome.error().size();
}

}  // namespace

const AssetKindWords& asset_kind_words(AssetKind kind) {
  return kind == AssetKind::Image ? kImageWords : kSvgWords;
}

AssetCache::AssetCache(std::size_t max_bytes, SettledCheck settled)
    : max_bytes_(max_bytes), settled_(std::move(settled)) {}

AssetBake AssetCache::bake(const std::filesystem::path& path, std::string_view src, AssetKind kind) {
  std::string key = cache_key(path, src, kind);
  std::optional<FileStamp> before = file_stamp(path);
  // A lookup happens only when the stat succeeds and is not a directory. A hit moves the key to
  // the front of `ages_`; splice keeps the entry's iterator valid.
  if (before && !before->is_directory) {
    std::lock_guard lock(mutex_);
    auto found = entries_.find(key);
    if (found != entries_.end() && found->second.stamp == *before) {
      ages_.splice(ages_.begin(), ages_, found->second.age);
      ++counts_.hits;
      return found->second.outcome;
    }
  }
  {
    std::lock_guard lock(mutex_);
    ++counts_.misses;
  }
  // The lock is not held while reading and baking, so two threads may bake the same key at once;
  // `store` then replaces the earlier entry.
  AssetBake outcome = read_and_bake(path, src, kind);
  // Keep only what was read from a file that did not change meanwhile and whose stamp will show
  // any later change.
  if (before && !before->is_directory && settled_(*before)) {
    std::optional<FileStamp> after = file_stamp(path);
    if (after && *after == *before) store(key, *before, outcome);
  }
  return outcome;
}

void AssetCache::store(const std::string& key, const FileStamp& stamp, const AssetBake& outcome) {
  std::size_t bytes = outcome_bytes(outcome) + key.size();
  // An outcome larger than the whole cache is never stored. This is checked before the lock is
  // taken.
  if (bytes > max_bytes_) return;
  std::lock_guard lock(mutex_);
  // An existing entry under the same key is dropped first so that its bytes are not counted twice.
  if (auto found = entries_.find(key); found != entries_.end()) {
    counts_.bytes -= found->second.bytes;
    ages_.erase(found->second.age);
    entries_.erase(found);
  }
  // Evicts from the back, the least recently used end. With max 100, 80 used and 30 incoming,
  // entries go until at most 70 remain.
  while (counts_.bytes + bytes > max_bytes_ && !ages_.empty()) {
    auto oldest = entries_.find(ages_.back());
    counts_.bytes -= oldest->second.bytes;
    entries_.erase(oldest);
    ages_.pop_back();
  }
  ages_.push_front(key);
  // The entry holds its iterator into `ages_` so that a hit can splice it and eviction can find
  // it.
  entries_.emplace(key, Entry{stamp, outcome, bytes, ages_.begin()});
  counts_.bytes += bytes;
}

AssetCache::Counts AssetCache::counts() const {
  std::lock_guard lock(mutex_);
  Counts counts = counts_;
  counts.entries = entries_.size();
  return counts;
}

AssetCache& shared_asset_cache() {
  // A function-local static, built on first call with the default 512 MiB limit; its
  // initialisation is thread-safe by the language rules.
  static AssetCache cache;
  return cache;
}

AssetBake bake_asset_file(const std::optional<std::filesystem::path>& assets_dir, std::string_view src,
                          AssetKind kind, AssetCache& cache) {
  if (!assets_dir) {
    return Err("rsx: cannot bake " + std::string(asset_kind_words(kind).kind_word) + " asset `" +
               std::string(src) + "`: no base directory is available for this .rsx");
  }
  // By std::filesystem's rule for `/`, an absolute `src` replaces the directory.
  return cache.bake(*assets_dir / std::filesystem::path(std::string(src)), src, kind);
}

AssetBake bake_asset_content(std::string_view bytes, std::string_view src, AssetKind kind) {
  if (kind == AssetKind::Image) {
    auto baked = bake_image_source(
        std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
    if (!baked) return Err(bake_failure(kind, src, baked.error().display()));
    return std::make_shared<const std::string>(std::move(*baked));
  }
  auto baked = bake_svg_source(bytes);
  if (!baked) return Err(bake_failure(kind, src, baked.error().display()));
  return std::make_shared<const std::string>(std::move(*baked));
}

AssetBake fit_module_budget(AssetBake baked, std::string_view src, AssetKind kind, BakedTextBudget& budget) {
  if (!baked) return baked;
  const std::size_t size = (*baked)->size();
  // `used` is tested against `limit` first so that `limit - used` cannot wrap. With limit 100,
  // used 90 and size 20, 20 > 10 yields the message ending ", 90 of them taken". Errors pass
  // through uncounted.
  if (budget.used <= budget.limit && size <= budget.limit - budget.used) {
    budget.used += size;
    return baked;
  }
  std::string why = "its baked text is " + std::to_string(size) +
                    " bytes; a generated module holds at most " + std::to_string(budget.limit) +
                    " bytes of baked assets";
  if (budget.used > 0) why += ", " + std::to_string(budget.used) + " of them taken";
  return Err(bake_failure(kind, src, why));
}

AssetSourceCode missing_asset_source_code(std::string_view indent, AssetKind kind) {
  return {std::string(indent) + "    let __src = " +
              std::string(asset_kind_words(kind).missing_source_variable) + ".clone();\n",
          "move || __src.clone()"};
}

AssetSourceCode baked_asset_source_code(std::string_view indent, AssetKind kind, std::size_t index,
                                        std::string_view baked_text) {
  const AssetKindWords& words = asset_kind_words(kind);
  std::string name = baked_static_name(words.static_prefix, index);
  AssetSourceCode code;
  code.setup.reserve(indent.size() + name.size() + baked_text.size() + 128);
  code.setup += indent;
  code.setup += "    static ";
  code.setup += name;
  code.setup += ": std::sync::LazyLock<std::sync::Arc<";
  code.setup += words.data_type;
  // LazyLock builds the data on first use, and each call of the closure clones the Arc rather than
  // the data.
  code.setup += ">> = std::sync::LazyLock::new(|| std::sync::Arc::new(";
  code.setup += baked_text;
  code.setup += "));\n";
  code.source = "move || std::sync::Arc::clone(&" + name + ")";
  return code;
}

AssetSourceCode failed_asset_source_code(std::string_view message, StringLiteral string_literal) {
  // The setup is empty; the error shows when the generated module is compiled.
  return {"", "move || compile_error!(" + string_literal(message) + ")"};
}

AssetSourceCode quoted_asset_source_code(std::string_view indent,
                                         const std::optional<std::filesystem::path>& assets_dir,
                                         std::string_view src, AssetKind kind, std::size_t& baked_asset_count,
                                         StringLiteral string_literal, AssetCache& cache) {
  AssetBake baked = bake_asset_file(assets_dir, src, kind, cache);
  if (!baked) return failed_asset_source_code(baked.error(), string_literal);
  // A number is taken only on success, so failed assets leave no gap in the static names.
  return baked_asset_source_code(indent, kind, baked_asset_count++, **baked);
}

}  // namespace kovix::codegen
