#include "protocol/uri.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace kovix::lsp {
namespace {

using std::nullopt;

struct UriCase {
  const char* name;
  std::string uri;
  std::optional<std::string> path;
};

void run(const std::vector<UriCase>& cases, PathStyle style = PathStyle::kPosix) {
  for (const auto& c : cases) {
    auto got = uri_to_path(c.uri, style);
    ASSERT_EQ(got.has_value(), c.path.has_value())
        << c.name << ": " << c.uri << " gave " << (got ? got->native() : std::string("none"));
    if (got) EXPECT_EQ(got->native(), *c.path) << c.name << ": " << c.uri;
  }
}

TEST(UriToPath, DriveAndShareForms) {
  run(
      {
          {"encoded colon, letter case kept", "file:///c%3A/work/app.rsx", "c:\\work\\app.rsx"},
          {"encoded colon in lower-case hex", "file:///D%3a/x", "D:\\x"},
          {"percent-decoded segment", "file:///C:/My%20Work/app.rsx", "C:\\My Work\\app.rsx"},
          {"trailing slash keeps a final backslash", "file:///C:/dir/", "C:\\dir\\"},
          {"drive root", "file:///C:/", "C:\\"},
          {"localhost is no host", "file://localhost/C:/app.rsx", "C:\\app.rsx"},
          {"localhost in upper case", "file://LOCALHOST/C:/app.rsx", "C:\\app.rsx"},
          {"share", "file://server/share/app.rsx", "\\\\server\\share\\app.rsx"},
          {"share host lower-cased", "file://SERVER/Share/app.rsx", "\\\\server\\Share\\app.rsx"},
          {"share without path", "file://server", "\\\\server\\"},
          {"IPv4 host in its dotted form", "file://0x7F.1/share/a", "\\\\127.0.0.1\\share\\a"},
          {"IPv6 host compressed", "file://[0:0:0:0:0:0:0:1]/share/a", "\\\\[::1]\\share\\a"},
          {"IPv6 host with IPv4 tail", "file://[::FFFF:127.0.0.1]/s/a", "\\\\[::ffff:7f00:1]\\s\\a"},
          {"IPv6 longest zero run", "file://[1:0:0:2:0:0:0:3]/s", "\\\\[1:0:0:2::3]\\s"},
          {"internationalized host",
           "file://b\xC3\xBC"
           "cher.example/s/a",
           "\\\\xn--bcher-kva.example\\s\\a"},
          {"punycode host", "file://xn--bcher-kva.EXAMPLE/s/a", "\\\\xn--bcher-kva.example\\s\\a"},
          {"query and fragment ignored", "file:///C:/x.rsx?v=1#top", "C:\\x.rsx"},
          {"vertical bar drive quirk", "file:///C|/x", "C:\\x"},
          {"drive letter in the host position", "file://C:/x", "C:\\x"},
          {"no slashes after the scheme", "file:C:/x", "C:\\x"},
          {"backslashes in a special URL", "file:\\\\server\\share\\a", "\\\\server\\share\\a"},
          {"scheme in upper case", "FILE:///C:/x", "C:\\x"},
          {"dot-dot never removes the drive", "file:///C:/../x", "C:\\x"},
          {"percent without hexadecimal digits stays", "file:///C:/100%/x", "C:\\100%\\x"},
          {"other scheme, no host, drive path", "vscode-remote:///C:/x/app.rsx", "C:\\x\\app.rsx"},
          {"other scheme without authority", "foo:/C:/x", "C:\\x"},
          {"other scheme with localhost", "foo://localhost/C:/x", "C:\\x"},
          {"special scheme with localhost", "http://localhost/C:/x", "C:\\x"},
          {"other scheme with a host", "foo://host/C:/x", nullopt},
          {"special scheme with a host", "https://example.com/C:/x", nullopt},
          {"other scheme without a drive", "foo:///home/x", nullopt},
          {"other scheme without a path", "foo://host", nullopt},
      },
      PathStyle::kDrives);
}

// Without drives, a drive letter is the first name of an absolute path, never a relative path.
TEST(UriToPath, DriveLettersOnPosix) {
  EXPECT_EQ(kHostPathStyle, PathStyle::kPosix);
  run({
      {"drive letter", "file:///C:/x/a.rsx", "/C:/x/a.rsx"},
      {"encoded colon decoded, letter case kept", "file:///c%3A/work/app.rsx", "/c:/work/app.rsx"},
      {"drive root", "file:///C:/", "/C:/"},
      {"localhost", "file://localhost/C:/app.rsx", "/C:/app.rsx"},
      {"vertical bar drive quirk", "file:///C|/x", "/C:/x"},
      {"drive letter in the host position", "file://C:/x", "/C:/x"},
      {"share", "file://server/share/app.rsx", nullopt},
      {"IPv4 host", "file://127.0.0.1/share/a", nullopt},
      {"other scheme, no host, drive path", "vscode-remote:///C:/x/app.rsx", nullopt},
      {"other scheme with localhost", "foo://localhost/C:/x", nullopt},
      {"special scheme with localhost", "http://localhost/C:/x", nullopt},
  });
  EXPECT_EQ(uri_to_path("file:///C:/x/a.rsx"), std::filesystem::path("/C:/x/a.rsx"));
}

TEST(UriToPath, PosixPaths) {
  run({
      {"absolute path", "file:///home/u/app.rsx", "/home/u/app.rsx"},
      {"first segment is not a drive", "file:///home/app.rsx", "/home/app.rsx"},
      {"trailing slash kept", "file:///home/u/", "/home/u/"},
      {"root", "file:///", "/"},
      {"localhost", "file://localhost/home/u/a.rsx", "/home/u/a.rsx"},
      {"decoded names", "file:///home/u/My%20App/%C3%A9.rsx", "/home/u/My App/\u00E9.rsx"},
      {"raw non-ASCII and space", "file:///home/\u00E9 x.rsx", "/home/\u00E9 x.rsx"},
      {"dot-dot resolved by the URL", "file:///a/../etc/passwd", "/etc/passwd"},
      {"encoded dot-dot resolved by the URL", "file:///a/b/%2e%2E/c", "/a/c"},
      {"dot-dot above the root", "file:///../../x", "/x"},
      {"dot segment dropped", "file:///a/./b", "/a/b"},
      {"final dot-dot leaves a directory", "file:///a/b/..", "/a/"},
      {"surrounding white space trimmed", "  file:///home/a.rsx \n", "/home/a.rsx"},
      {"tab inside removed", "file:///home/a\tb.rsx", "/home/ab.rsx"},
  });
}

TEST(UriToPath, NoPath) {
  const std::vector<UriCase> cases = {
      {"untitled buffer", "untitled:Untitled-1", nullopt},
      {"relative reference", "../src/app.rsx", nullopt},
      {"network-path reference", "//server/share/a.rsx", nullopt},
      {"absolute-path reference", "/home/u/a.rsx", nullopt},
      {"empty text", "", nullopt},
      {"not a URL", "C:\\work\\app.rsx", nullopt},
      {"invalid UTF-8 after decoding", "file:///C:/%C3%28.rsx", nullopt},
      {"invalid UTF-8 in a POSIX name", "file:///home/%FF.rsx", nullopt},
      {"raw invalid UTF-8", "file:///home/\xFF.rsx", nullopt},
      {"encoded slash", "file:///home/a%2Fb", nullopt},
      {"encoded slash forming a parent step", "file:///home/u/..%2F..%2Fetc/passwd", nullopt},
      {"encoded backslash", "file:///home/a%5Cb", nullopt},
      {"encoded NUL", "file:///home/a%00b", nullopt},
      {"encoded separator in a drive path", "file:///C:/a%5C..%5C..%5Cwindows", nullopt},
      {"encoded separator in a share path", "file://server/share/a%2F..", nullopt},
      {"space in the host", "file://exa%20mple/x", nullopt},
      {"credentials in a file URL", "file://user@host/x", nullopt},
      {"IPv4 part too large", "file://1.2.3.256/s", nullopt},
      {"IPv4 number too large", "file://4294967296/s", nullopt},
      {"IPv6 unclosed", "file://[::1/s", nullopt},
      {"IPv6 too many pieces", "file://[1:2:3:4:5:6:7:8:9]/s", nullopt},
      {"IPv6 short IPv4 tail", "file://[::1.2.3]/s", nullopt},
      {"special URL without host", "http:///C:/x", nullopt},
      {"port out of range", "http://localhost:65536/C:/x", nullopt},
      {"invalid port", "http://localhost:8a/C:/x", nullopt},
      {"scheme with a bad character", "fi le:///C:/x", nullopt},
  };
  run(cases, PathStyle::kPosix);
  run(cases, PathStyle::kDrives);
}

// A URI must never reach a file outside the path it spells: whatever the text, a path that comes
// out is absolute and has no dot components and no NUL.
TEST(UriToPath, PosixResultsNeverStepOutside) {
  const std::string alphabet = "/\\.%2eEfF5cC0:|@?#[]a ";
  std::mt19937 rng(20240611);
  std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
  std::uniform_int_distribution<int> length(0, 24);
  for (int i = 0; i < 20000; ++i) {
    std::string uri = "file://";
    for (int n = length(rng); n > 0; --n) uri += alphabet[pick(rng)];
    auto path = uri_to_path(uri);
    if (!path) continue;
    const std::string& text = path->native();
    ASSERT_TRUE(text.starts_with('/')) << uri << " gave " << text;
    EXPECT_EQ(text.find('\0'), std::string::npos) << uri;
    for (std::size_t start = 1; start <= text.size();) {
      std::size_t end = text.find('/', start);
      if (end == std::string::npos) end = text.size();
      const std::string name = text.substr(start, end - start);
      EXPECT_TRUE(name != "." && name != "..") << uri << " gave " << text;
      start = end + 1;
    }
  }
}

struct PathCase {
  const char* name;
  std::string path;
  std::optional<std::string> uri;
};

TEST(PathToUri, Table) {
  const std::vector<PathCase> cases = {
      {"drive path", "C:\\My Work\\app.rsx", "file:///C:/My%20Work/app.rsx"},
      {"lower-case drive letter kept", "c:\\work\\app.rsx", "file:///c:/work/app.rsx"},
      {"drive root", "C:\\", "file:///C:/"},
      {"forward slashes in a drive path", "C:/dir/a.rsx", "file:///C:/dir/a.rsx"},
      {"doubled separators and dot names", "C:\\dir\\\\.\\a.rsx", "file:///C:/dir/a.rsx"},
      {"drive without root", "C:relative\\a.rsx", nullopt},
      {"bare drive", "C:", nullopt},
      {"share", "\\\\server\\share\\app.rsx", "file://server/share/app.rsx"},
      {"share server name as a host", "\\\\SERVER\\Share", "file://server/Share"},
      {"share with an IPv6 server", "\\\\[0::1]\\s\\a", "file://[::1]/s/a"},
      {"share with an internationalized server",
       "\\\\b\xC3\xBC"
       "cher\\s",
       "file://xn--bcher-kva/s"},
      {"share without a share name", "\\\\server\\", nullopt},
      {"server alone", "\\\\server", nullopt},
      {"server name the host rules reject", "\\\\a b\\share", nullopt},
      {"verbatim drive", "\\\\?\\C:\\dir\\a.rsx", "file:///C:/dir/a.rsx"},
      {"verbatim share", "\\\\?\\UNC\\server\\share\\a", "file://server/share/a"},
      {"verbatim name holding a slash", "\\\\?\\C:\\a/b", "file:///C:/a%2Fb"},
      {"verbatim dot-dot is a name no URL can spell", "\\\\?\\C:\\a\\..\\b", nullopt},
      {"plain verbatim path", "\\\\?\\Volume{1}\\a", nullopt},
      {"device path", "\\\\.\\COM1", nullopt},
      {"POSIX path", "/home/u/app.rsx", "file:///home/u/app.rsx"},
      {"POSIX root", "/", "file:///"},
      {"POSIX directory with trailing slash", "/home/u/dir/", "file:///home/u/dir"},
      {"POSIX doubled separators and dot names", "/home//u/./a.rsx", "file:///home/u/a.rsx"},
      {"POSIX parent step written as it is", "/home/u/../v/a.rsx", "file:///home/u/../v/a.rsx"},
      {"non-ASCII name encoded in upper-case hex", "/home/u/My Work/\u00E9.rsx",
       "file:///home/u/My%20Work/%C3%A9.rsx"},
      {"encode set", "/tmp/a#b?c%d\"e<f>g`h{i}j", "file:///tmp/a%23b%3Fc%25d%22e%3Cf%3Eg%60h%7Bi%7Dj"},
      {"control bytes",
       "/tmp/a\x01"
       "b\x7F",
       "file:///tmp/a%01b%7F"},
      {"characters a path may hold", "/tmp/a:b;c=d&e+f,g!h$i'j(k)l*m@n~o-p_q",
       "file:///tmp/a:b;c=d&e+f,g!h$i'j(k)l*m@n~o-p_q"},
      {"square brackets encoded", "/tmp/[id]/a[1].rsx", "file:///tmp/%5Bid%5D/a%5B1%5D.rsx"},
      {"caret and vertical bar encoded", "/tmp/a^b|c", "file:///tmp/a%5Eb%7Cc"},
      {"a bar after a drive letter is no drive", "/C|/x", "file:///C%7C/x"},
      {"encoded in a drive path", "C:\\[x]\\a^b|c", "file:///C:/%5Bx%5D/a%5Eb%7Cc"},
      {"backslash in a POSIX name", "/tmp/a\\b", nullopt},
      {"name that is not UTF-8", "/tmp/\xFF.rsx", nullopt},
      {"relative POSIX path", "src/app.rsx", nullopt},
      {"relative Windows path", "src\\app.rsx", nullopt},
      {"empty path", "", nullopt},
  };
  for (const auto& c : cases) {
    auto got = path_to_uri(std::filesystem::path(c.path));
    EXPECT_EQ(got, c.uri) << c.name;
    if (got) EXPECT_EQ(uri_syntax_error(*got), nullopt) << c.name;
  }
}

TEST(PathToUri, RoundTripsThroughUriToPath) {
  const std::pair<PathStyle, std::vector<std::string>> styles[] = {
      {PathStyle::kDrives,
       {"C:\\My Work\\app.rsx", "c:\\a#b\\%41.rsx", "\\\\server\\share\\x y\\z.rsx", "C:\\"}},
      {PathStyle::kPosix,
       {"/home/u/My Work/\u00E9 100%.rsx", "/home/u/a?b#c.rsx", "/home/u/src/[id]/a^b|c.rsx", "/C:/x/a.rsx"}},
  };
  for (const auto& [style, paths] : styles) {
    for (const std::string& path : paths) {
      auto uri = path_to_uri(path);
      ASSERT_TRUE(uri) << path;
      auto back = uri_to_path(*uri, style);
      ASSERT_TRUE(back) << *uri;
      EXPECT_EQ(back->native(), path) << *uri;
    }
  }
}

TEST(UriSyntaxError, Table) {
  struct Case {
    const char* name;
    std::string text;
    std::optional<std::string> error;
  };
  const std::vector<Case> cases = {
      {"file URI", "file:///C:/My%20Work/app.rsx", nullopt},
      {"opaque URI", "untitled:Untitled-1", nullopt},
      {"relative reference", "../a.rsx", nullopt},
      {"empty reference", "", nullopt},
      {"fragment alone", "#top", nullopt},
      {"IPv6 host", "http://[::1]:80/x?q", nullopt},
      {"space", "a b", "invalid URI: unexpected character at byte 1"},
      {"backslash", "c:\\x", "invalid URI: unexpected character at byte 2"},
      {"raw non-ASCII", "file:///\u00E9", "invalid URI: unexpected character at byte 8"},
      {"bad percent-encoding", "file:///%zz", "invalid URI: unexpected character at byte 9"},
      {"truncated percent-encoding", "file:///a%2", "invalid URI: unexpected end at byte 11"},
      {"NUL inside", std::string("file:///a\0b", 11), "invalid URI: unexpected character at byte 9"},
      {"scheme starting with a digit", "1abc:x", "invalid URI: unexpected character at byte 4"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(uri_syntax_error(c.text), c.error) << c.name;
  }
}

}  // namespace
}  // namespace kovix::lsp
