// Path rules on texts, and the user's folders by the XDG rules.
#include "plugins/path.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>

#include <unistd.h>
#include "app/paths.h"
#include "test_app.h"

namespace zephrune::plugins {
namespace {

namespace pp = posix_path;

// Each row gives one input and the result that normalize, dirname, basename, extname and
// is_absolute must each give for it, so a single input is checked by all five rules at once.
TEST(PathRules, LexicalRulesTable) {
  struct Case {
    std::string path;
    std::string normalized, dir, base, ext;
    bool absolute;
  };
  // Worked rows: "a//b/./c/" normalizes to "a/b/c/", which drops the doubled slash and "." but
  // keeps the trailing slash, while dirname returns the text before the last name as written,
  // "a//b/.". A ".." above the root collapses into "/", but in a relative path it is kept in
  // front, so "../x/../../y" becomes "../../y". A leading dot starts no extension (".bashrc"), a
  // lone trailing dot is one ("."), and "archive.tar.gz" gives only ".gz".
  const std::vector<Case> cases = {
      {"", ".", ".", "", "", false},
      {"/", "/", "/", "", "", true},
      {"//", "/", "/", "", "", true},
      {"a", "a", ".", "a", "", false},
      {"/a/b.txt", "/a/b.txt", "/a", "b.txt", ".txt", true},
      {"a//b/./c/", "a/b/c/", "a//b/.", "c", "", false},
      {"/a/b/../../..", "/", "/a/b/../..", "..", "", true},
      {"../x/../../y", "../../y", "../x/../..", "y", "", false},
      {"./", "./", ".", ".", "", false},
      {"dir/.bashrc", "dir/.bashrc", "dir", ".bashrc", "", false},
      {"archive.tar.gz", "archive.tar.gz", ".", "archive.tar.gz", ".gz", false},
      {"trailing.", "trailing.", ".", "trailing.", ".", false},
      {"/a/b///", "/a/b/", "/a", "b", "", true},
      {"/a//b", "/a/b", "/a", "b", "", true},
  };
  // Each expectation is tagged with the function and the input, so a failing row can be found
  // without its index.
  for (const Case& c : cases) {
    EXPECT_EQ(pp::normalize(c.path), c.normalized) << "normalize " << c.path;
    EXPECT_EQ(pp::dirname(c.path), c.dir) << "dirname " << c.path;
    EXPECT_EQ(pp::basename(c.path), c.base) << "basename " << c.path;
    EXPECT_EQ(pp::extname(c.path), c.ext) << "extname " << c.path;
    EXPECT_EQ(pp::is_absolute(c.path), c.absolute) << "is_absolute " << c.path;
  }
}

TEST(PathRules, JoinResolveAndSuffixes) {
  // Joining nothing, or only empty parts, gives "." rather than an empty text.
  EXPECT_EQ(pp::join({}), ".");
  EXPECT_EQ(pp::join({"", ""}), ".");
  // For join, an absolute part in the middle is appended like any other part: "/a" + "b" + "../c"
  // + "/d" becomes "/a/c/d". Compare resolve below, which starts again from "/y".
  EXPECT_EQ(pp::join({"/a", "b", "../c", "/d"}), "/a/c/d");
  // Empty parts are skipped, and the last part's trailing slash survives, so the result is "a/b/"
  // and not "a//b".
  EXPECT_EQ(pp::join({"a", "", "b/"}), "a/b/");
  EXPECT_EQ(pp::join({"..", "a"}), "../a");

  // With no parts, resolve returns the working folder it was given. Relative parts are taken
  // against that folder, so "a" then "../b" from "/work/dir" gives "/work/dir/b".
  EXPECT_EQ(pp::resolve({}, "/work"), "/work");
  EXPECT_EQ(pp::resolve({"a", "../b"}, "/work/dir"), "/work/dir/b");
  // resolve starts again at the last absolute part and, unlike join, drops the trailing slash:
  // "/y" + "z/" gives "/y/z".
  EXPECT_EQ(pp::resolve({"/x", "/y", "z/"}, "/work"), "/y/z");
  // Climbing past the root stops at "/".
  EXPECT_EQ(pp::resolve({"../../../.."}, "/work"), "/");

  // The suffix is removed only when the name ends with it and something would be left, so "b.txt"
  // with ".txt" gives "b", but "b.txt" and ".md" leave the name whole.
  EXPECT_EQ(pp::basename("/a/b.txt", ".txt"), "b");
  EXPECT_EQ(pp::basename("/a/b.txt", "b.txt"), "b.txt") << "a name is never stripped to nothing";
  EXPECT_EQ(pp::basename("/a/b.txt", ".md"), "b.txt");
}

// The variables come from the map vars through a lambda that holds it by reference. Erasing or
// changing an entry later in the test therefore changes what the next user_folder call sees.
TEST(UserFolders, XdgRulesUserDirsAndTheApplicationsOwn) {
  // The process id in the folder name keeps runs that happen at the same time apart.
  const auto root = std::filesystem::temp_directory_path() / ("zephrune-folders-" + std::to_string(getpid()));
  const std::string config = (root / "config").string();
  std::filesystem::create_directories(config);
  // The destructor removes the tree even when an ASSERT ends the test early.
  struct Cleanup {
    std::filesystem::path root;
    ~Cleanup() { std::filesystem::remove_all(root); }
  } cleanup{root};
  // Four kinds of entry: "$HOME" is expanded to HOME's value, an absolute value is used as is,
  // escaped quotes inside the value are unescaped, and a relative value counts as not set (see the
  // video failure below).
  std::ofstream(config + "/user-dirs.dirs") << "# written by xdg-user-dirs-update\n"
                                               "XDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\n"
                                               "XDG_PICTURES_DIR=\"/srv/pics\"\n"
                                               "XDG_MUSIC_DIR=\"$HOME/My \\\"Music\\\"\"\n"
                                               "XDG_VIDEOS_DIR=\"relative/ignored\"\n";
  // XDG_CACHE_HOME is relative, so cache falls back to "$HOME/.cache". XDG_DATA_HOME and
  // XDG_STATE_HOME are absent and fall back to ".local/share" and ".local/state" under HOME.
  std::map<std::string, std::string> vars = {{"HOME", "/home/u"},
                                             {"XDG_CONFIG_HOME", config},
                                             {"XDG_CACHE_HOME", "relative/ignored"},
                                             {"XDG_RUNTIME_DIR", "/run/user/1000"}};
  const app::Environment env = [&](const char* name) -> std::optional<std::string> {
    const auto it = vars.find(name);
    return it == vars.end() ? std::nullopt : std::optional<std::string>(it->second);
  };
  const std::string id = "com.example.app";
  // "temp" is "/tmp" because the map has no variable for it. "desktop" has no entry in the file
  // yet falls back to "$HOME/Desktop", while video and document fail below, so only some user
  // kinds have a default. The app kinds append the id, and appLog adds "logs" under the state
  // folder.
  const std::vector<std::pair<std::string, std::string>> found = {
      {"home", "/home/u"},
      {"temp", "/tmp"},
      {"data", "/home/u/.local/share"},
      {"config", config},
      {"cache", "/home/u/.cache"},
      {"state", "/home/u/.local/state"},
      {"runtime", "/run/user/1000"},
      {"font", "/home/u/.local/share/fonts"},
      {"download", "/home/u/Downloads"},
      {"picture", "/srv/pics"},
      {"audio", "/home/u/My \"Music\""},
      {"desktop", "/home/u/Desktop"},
      {"appData", "/home/u/.local/share/com.example.app"},
      {"appConfig", config + "/com.example.app"},
      {"appCache", "/home/u/.cache/com.example.app"},
      {"appLog", "/home/u/.local/state/com.example.app/logs"},
  };
  // ASSERT stops at the first kind that fails, so *got is never read from a failed result.
  for (const auto& [kind, folder] : found) {
    const Result<std::string> got = app::user_folder(kind, id, env);
    ASSERT_TRUE(got) << kind << ": " << got.message();
    EXPECT_EQ(*got, folder) << kind;
  }

  // Kind names are case-sensitive: "Home" is unknown, not home. The video entry is present but
  // relative, and it is reported as not set.
  const std::vector<std::pair<std::string, std::string>> failures = {
      {"video", "could not find the video folder: XDG_VIDEOS_DIR is not set in " + config + "/user-dirs.dirs"},
      {"document", "could not find the document folder: XDG_DOCUMENTS_DIR is not set in " + config + "/user-dirs.dirs"},
      {"Home", "unknown directory kind \"Home\""},
  };
  for (const auto& [kind, text] : failures) {
    const Result<std::string> got = app::user_folder(kind, id, env);
    ASSERT_FALSE(got) << kind;
    EXPECT_EQ(got.message(), text);
  }

  // Without XDG_RUNTIME_DIR, runtime has no fallback. A relative HOME makes the kinds derived from
  // HOME fail, and appData reports the home folder's failure rather than its own.
  vars.erase("XDG_RUNTIME_DIR");
  vars["HOME"] = "not/absolute";
  EXPECT_EQ(app::user_folder("runtime", id, env).message(),
            "could not find the runtime folder: XDG_RUNTIME_DIR is not an absolute path");
  EXPECT_EQ(app::user_folder("appData", id, env).message(),
            "could not find the home folder: HOME is not an absolute path");
}

// The calls run inside the fake loop's script, which test.app->run() drives, so every call is
// dispatched and answered while the application runs.
TEST(PathPluginCommands, AnswerThroughTheChannelWithArgumentFailures) {
  auto test = testing::make_test_app();
  ASSERT_TRUE(test.app);
  test.loop->script = [&](testing::FakeEventLoop& loop) {
    const auto call = [&](const std::string& command, channel::Json payload) {
      return testing::call_command(test, "plugin:path|" + command, std::move(payload));
    };
    EXPECT_EQ(call("join", {{"paths", {"/a", "b"}}}).value, "/a/b");
    EXPECT_EQ(call("basename", {{"path", "/a/b.txt"}, {"ext", ".txt"}}).value, "b");
    EXPECT_EQ(call("is_absolute", {{"path", "/a"}}).value, true);
    // Without a base, resolve takes the process's current folder.
    EXPECT_EQ(call("resolve", {{"paths", {"x"}}}).value, std::filesystem::current_path().string() + "/x");
    // The joined path is normalized inside the application's config folder, so
    // "settings/../a.json" lands as a.json directly in it.
    const auto home = call("resolve_directory", {{"directory", "appConfig"}, {"path", "settings/../a.json"}});
    ASSERT_TRUE(home.ok) << home.value;
    EXPECT_TRUE(home.value.get<std::string>().ends_with("/com.zephrune.desktop/a.json")) << home.value;

    // Argument failures come back as plain text in value: a missing key names the command and the
    // key, and a wrong type repeats the key, the command, the value found and the type expected.
    EXPECT_EQ(call("dirname", {}).value, "command dirname missing required key path");
    EXPECT_EQ(call("join", {{"paths", "a"}}).value,
              "invalid args `paths` for command `join`: invalid type: string \"a\", expected a sequence");
    EXPECT_EQ(call("resolve_directory", {{"directory", "nowhere"}}).value, "unknown directory kind \"nowhere\"");
    loop.close_window("main");
  };
  test.app->run();
}

}  // namespace
}  // namespace zephrune::plugins
