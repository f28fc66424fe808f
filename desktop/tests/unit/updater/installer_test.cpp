// The installer hand-off: package kinds, names on disk, archives, installer arguments, start and exit.
#include "updater/installer.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zip.h>

#include <chrono>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <thread>

namespace zephrune::updater {
namespace {

namespace fs = std::filesystem;

using Bytes = std::vector<std::uint8_t>;
using namespace std::string_view_literals;

// Built from a string_view, so bytes after an embedded NUL, as in "MZ\x90\x00 ...", are kept. A
// plain C string would end at the NUL.
Bytes bytes(std::string_view text) { return Bytes(text.begin(), text.end()); }

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The order is whatever the directory listing gives, which is not fixed. The tests that care about
// order follow this listing, not the archive.
std::vector<fs::path> entries_of(const fs::path& folder) {
  std::vector<fs::path> out;
  for (const auto& entry : fs::directory_iterator(folder)) out.push_back(entry.path());
  return out;
}

// A name ending in "/" makes a folder entry, and executable chooses the Unix mode stored for the
// entry.
struct ZipEntry {
  std::string name;
  std::string data;
  bool executable = false;
};

// A real archive, built in memory; stored uncompressed so that a test can find and damage the data.
Bytes make_zip(const std::vector<ZipEntry>& entries) {
  // The archive is written into a growable memory source and then read back whole.
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
  zip_t* archive = zip_open_from_source(buffer, ZIP_TRUNCATE, &error);
  EXPECT_NE(archive, nullptr);
  // This extra reference keeps the buffer alive after zip_close, which would otherwise free its
  // source.
  zip_source_keep(buffer);
  for (const auto& entry : entries) {
    zip_int64_t index = -1;
    if (entry.name.back() == '/') {
      index = zip_dir_add(archive, entry.name.c_str(), ZIP_FL_ENC_UTF_8);
    } else {
      // The source points at entry.data without copying, which works because the entries outlive
      // the zip_close call below.
      zip_source_t* data = zip_source_buffer(archive, entry.data.data(), entry.data.size(), 0);
      index = zip_file_add(archive, entry.name.c_str(), data, ZIP_FL_ENC_UTF_8);
      // Stored data appears in the archive verbatim, which lets the damage test find "MZ stored
      // body" and change one byte of it.
      zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0);
    }
    EXPECT_GE(index, 0) << entry.name;
    // A Unix file mode, shifted into the high 16 bits of the external attributes where Unix zip
    // tools keep it.
    const zip_uint32_t mode = entry.executable ? 0100755 : 0100644;
    zip_file_set_external_attributes(archive, static_cast<zip_uint64_t>(index), 0, ZIP_OPSYS_UNIX, mode << 16);
  }
  // The archive is only written into the buffer on close.
  EXPECT_EQ(zip_close(archive), 0);
  zip_source_open(buffer);
  zip_source_seek(buffer, 0, SEEK_END);
  Bytes out(static_cast<std::size_t>(zip_source_tell(buffer)));
  zip_source_seek(buffer, 0, SEEK_SET);
  zip_source_read(buffer, out.data(), out.size());
  zip_source_close(buffer);
  zip_source_free(buffer);
  return out;
}

// Each package starts with bytes that the detection test below accepts for its kind and then
// carries readable text, so written files can be compared byte for byte.
const Bytes kSetupExecutable = bytes("MZ\x90\x00 setup executable body"sv);
const Bytes kWindowsInstaller = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1, 'm', 's', 'i'};
// The literal is split because a hex escape takes in every hex digit that follows it: "\x7fELF" or
// "\x00AI" would become different characters.
const Bytes kAppImage = bytes(
    "\x7f"
    "ELF\x02\x01\x01\x00"
    "AI\x02\x00\x00\x00\x00\x00\x00 new release"sv);

// Only the leading bytes decide the kind. Every case that is too short, or off by one byte, fails
// with the same text.
TEST(PackageKind, IsToldByTheFirstBytesAlone) {
  const Bytes zip = make_zip({{"setup.exe", "x"}});
  struct Case {
    const char* label;
    Bytes package;
    std::optional<PackageKind> kind;
  };
  // "MZ" alone is enough. A zip needs "PK" plus one of three pairs, and "PK00" followed by such a
  // mark is accepted too. The compound file needs all eight of its bytes. An ELF head counts as an
  // AppImage only with the "AI\x02" mark right after its eighth byte, and "AI\x01" is refused. An
  // ar archive counts as a Debian package only when its first member is debian-binary.
  const std::vector<Case> cases = {
      {"empty", {}, std::nullopt},
      {"one byte M", bytes("M"), std::nullopt},
      {"one byte P", bytes("P"), std::nullopt},
      {"M then not Z", bytes("MA rest"), std::nullopt},
      {"MZ alone", bytes("MZ"), PackageKind::setup_executable},
      {"MZ then anything", bytes("MZ\xff\xff"), PackageKind::setup_executable},
      {"lower-case mz", bytes("mz.."), std::nullopt},
      {"PK 03 04, 4 bytes", bytes("PK\x03\x04"), PackageKind::zip_archive},
      {"PK 05 06", bytes("PK\x05\x06"), PackageKind::zip_archive},
      {"PK 07 08", bytes("PK\x07\x08"), PackageKind::zip_archive},
      {"real archive", zip, PackageKind::zip_archive},
      {"PK 01 02", bytes("PK\x01\x02rest"), std::nullopt},
      {"PK 03 05", bytes("PK\x03\x05rest"), std::nullopt},
      {"PK 03 04 in 3 bytes", bytes("PK\x03"), std::nullopt},
      {"PK00PK 03 04", bytes("PK00PK\x03\x04"), PackageKind::zip_archive},
      {"PK00PK 03 05", bytes("PK00PK\x03\x05"), std::nullopt},
      {"PK00PK 03, 7 bytes", bytes("PK00PK\x03"), std::nullopt},
      {"P then MZ-like", bytes("PMZ."), std::nullopt},
      {"compound file, 8 bytes", Bytes(kWindowsInstaller.begin(), kWindowsInstaller.begin() + 8),
       PackageKind::windows_installer},
      {"compound file, 7 bytes", Bytes(kWindowsInstaller.begin(), kWindowsInstaller.begin() + 7), std::nullopt},
      {"compound file, last byte off", {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE0}, std::nullopt},
      {"AppImage", kAppImage, PackageKind::appimage},
      {"AppImage header alone",
       bytes("\x7f"
             "ELF\x02\x01\x01\x00"
             "AI\x02"sv),
       PackageKind::appimage},
      {"ELF without the AppImage mark",
       bytes("\x7f"
             "ELF\x02\x01\x01\x00\x00\x00\x00 rest"sv),
       std::nullopt},
      {"ELF with type 1 mark",
       bytes("\x7f"
             "ELF\x02\x01\x01\x00"
             "AI\x01 rest"sv),
       std::nullopt},
      {"Debian package", bytes("!<arch>\ndebian-binary   1700000000  0     0     100644  4         `\n2.0\n"),
       PackageKind::debian_package},
      {"other ar archive", bytes("!<arch>\nlibfoo.o/       0           0     0     644     8         `\n"),
       std::nullopt},
      {"RPM package", {0xED, 0xAB, 0xEE, 0xDB, 0x03, 0x00}, PackageKind::rpm_package},
  };
  for (const auto& c : cases) {
    const auto kind = detect_package_kind(c.package);
    if (c.kind) {
      ASSERT_TRUE(kind.ok()) << c.label << ": " << kind.message();
      EXPECT_EQ(*kind, *c.kind) << c.label;
    } else {
      ASSERT_FALSE(kind.ok()) << c.label;
      EXPECT_EQ(kind.message(), "invalid updater binary format") << c.label;
    }
  }
}

// Worked rules: an empty argument, or one with a space or tab, is wrapped in quotes, and so is one
// starting with "/" such as "/S". Inside quotes, trailing backslashes are doubled before the
// closing quote. A quote is escaped with a backslash, and the backslashes before it are doubled
// plus one. Unquoted trailing backslashes and non-ASCII text are left as they are.
TEST(QuoteInstallerArgs, QuotesForTheSetupCommandLine) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"--minimized", "--minimized"},
      {"C:\\My Files\\", "\"C:\\My Files\\\\\""},
      {"", "\"\""},
      {"/S", "\"/S\""},
      {"x\"y", "x\\\"y"},
      {"a\\\"b", "a\\\\\\\"b"},  // one backslash before the quote becomes three
      {"tab\there", "\"tab\there\""},
      {"C:\\plain\\", "C:\\plain\\"},  // unquoted: trailing backslashes stay single
      {"say \"hi\\\" now\\\\", "\"say \\\"hi\\\\\\\" now\\\\\\\\\""},
      {"grüße", "grüße"},
  };
  // All cases go through one call, which also checks that the output keeps order, one entry for
  // each argument.
  std::vector<std::string> arguments;
  std::vector<std::string> expected;
  for (const auto& [argument, quoted] : cases) {
    arguments.push_back(argument);
    expected.push_back(quoted);
  }
  EXPECT_EQ(quote_installer_args(arguments), expected);
  EXPECT_TRUE(quote_installer_args({}).empty());
}

// Quotes here are doubled: a value that needs quoting is wrapped in "" and "" , and each quote
// inside it becomes four. Only a space forces quoting, not a tab. With a leading "-", the text up
// to the first "=" stays bare and only the rest is wrapped. Invalid UTF-8 is replaced by the
// replacement character, and the rest is handled as usual.
TEST(QuoteMsiPropertyArgs, EscapesForALaunchArgumentsProperty) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"--minimized", "--minimized"},
      {"C:\\My Files\\", "\"\"C:\\My Files\\\"\""},
      {"--name=a b", "--name=\"\"a b\"\""},
      {"", "\"\"\"\""},
      {"x\"y", "\"\"x\"\"\"\"y\"\""},
      {"--q=\"v\"", "--q=\"\"\"\"\"\"v\"\"\"\"\"\""},
      {"tab\there", "tab\there"},        // a tab is not a space here
      {"a=b c", "\"\"a=b c\"\""},        // "=" without a leading "-" is quoted whole
      {"-a b=c=d", "-a b=\"\"c=d\"\""},  // split at the first "="
      {"bad\xff byte", "\"\"bad\xEF\xBF\xBD byte\"\""},
      {"bad\xff", "bad\xEF\xBF\xBD"},
  };
  std::vector<std::string> arguments;
  std::vector<std::string> expected;
  for (const auto& [argument, escaped] : cases) {
    arguments.push_back(argument);
    expected.push_back(escaped);
  }
  EXPECT_EQ(quote_msi_property_args(arguments), expected);
}

// Nothing is quoted or trimmed, so an empty argument leaves two spaces in a row.
TEST(JoinArgs, SeparatesWithSingleSpacesAndAddsNothing) {
  EXPECT_EQ(join_args(std::vector<std::string>{}), "");
  EXPECT_EQ(join_args(std::vector<std::string>{"/P"}), "/P");
  EXPECT_EQ(join_args(std::vector<std::string>{"/P", "", "a b", "\"q\""}), "/P  a b \"q\"");
}

// A private temp folder per test, and a platform whose start and exit are recorded.
class InstallerTest : public ::testing::Test {
 protected:
  // The folder name holds the process id and both test names; it is removed first so that a
  // leftover from an earlier run cannot break the checks for an empty folder.
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    m_base = fs::temp_directory_path() /
             ("zephrune-installer-" + std::to_string(getpid()) + "-" + info->test_suite_name() + "-" + info->name());
    fs::remove_all(m_base);
    fs::create_directories(m_base);
  }
  void TearDown() override { fs::remove_all(m_base); }

  // before_exit records an event, so tests can check when it runs against the start and the exit.
  InstallRequest request() {
    InstallRequest out;
    out.product_name = "Zephrune";
    out.version = "0.3.0";
    out.current_args = {"zephrune-desktop"};
    out.before_exit = [this] { m_events.emplace_back("before exit"); };
    return out;
  }

  // start records its call and returns m_start_result, so a test can make the start fail.
  // windows_folder returns m_windows_folder, which is empty unless a test sets it.
  InstallerPlatform platform() {
    InstallerPlatform out;
    // The Windows kinds' rules are exercised here too, though this system refuses them.
    out.can_start = [](PackageKind) { return true; };
    out.temp_dir = [this]() -> Result<fs::path> { return m_base; };
    out.start = [this](const std::string& file, const std::string& parameters, const std::vector<std::string>& parts) {
      m_events.emplace_back("start");
      m_started.push_back({file, parameters, parts});
      return m_start_result;
    };
    out.exit_process = [this] { m_events.emplace_back("exit"); };
    out.windows_folder = [this] { return m_windows_folder; };
    return out;
  }

  // The one updater temp folder that the base holds.
  fs::path only_folder() {
    const auto folders = entries_of(m_base);
    EXPECT_EQ(folders.size(), 1u);
    return folders.empty() ? fs::path() : folders.front();
  }

  struct Started {
    std::string file;
    std::string parameters;
    std::vector<std::string> parts;
  };

  fs::path m_base;
  std::vector<std::string> m_events;
  std::vector<Started> m_started;
  Status m_start_result = ok_status();
  std::optional<std::string> m_windows_folder;
};

// Changing bytes 2 and 3 of a real archive gives "PK\x01\x02", a pair that detection refuses. Each
// refusal comes before any folder is made and before any event.
TEST_F(InstallerTest, RefusedPackagesWriteNothingAndLeaveTheProgramAlone) {
  Bytes other_pair = make_zip({{"setup.exe", "x"}});
  other_pair[2] = 0x01;
  other_pair[3] = 0x02;
  for (const Bytes& package : {Bytes{}, bytes("M"), bytes("MX rest"), other_pair,
                               Bytes(kWindowsInstaller.begin(), kWindowsInstaller.begin() + 7)}) {
    const Status status = install_update(request(), package, platform());
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.message(), "invalid updater binary format");
  }
  EXPECT_TRUE(entries_of(m_base).empty());
  EXPECT_TRUE(m_events.empty());
}

TEST_F(InstallerTest, WritesASetupExecutableIntoANewFolderAndStartsItThenExits) {
  // A relative temp folder is taken against the current folder.
  InstallerPlatform relative = platform();
  // A relative temp folder must still yield an absolute path for the start, which the checks below
  // confirm.
  relative.temp_dir = [this]() -> Result<fs::path> { return fs::relative(m_base); };

  ASSERT_TRUE(install_update(request(), kSetupExecutable, relative).ok());

  const fs::path folder = only_folder();
  // The folder is named product-version-updater- followed by six alphanumeric characters, and only
  // the owner may use it.
  EXPECT_TRUE(std::regex_match(folder.filename().string(), std::regex("Zephrune-0\\.3\\.0-updater-[A-Za-z0-9]{6}")))
      << folder;
  EXPECT_EQ(fs::status(folder).permissions() & fs::perms::all, fs::perms::owner_all);
  const fs::path installer = folder / "Zephrune-0.3.0-installer.exe";
  EXPECT_EQ(entries_of(folder), std::vector<fs::path>{installer});
  // The installer runs from the file, so it outlives the hand-off.
  EXPECT_EQ(read_file(installer), std::string(kSetupExecutable.begin(), kSetupExecutable.end()));
  EXPECT_TRUE((fs::status(installer).permissions() & fs::perms::owner_exec) != fs::perms::none);

  ASSERT_EQ(m_started.size(), 1u);
  EXPECT_TRUE(fs::path(m_started[0].file).is_absolute()) << m_started[0].file;
  EXPECT_TRUE(fs::equivalent(m_started[0].file, installer)) << m_started[0].file;
  // parameters is the parts joined with single spaces. "/P" comes from the default passive mode,
  // and "/R /ARGS" from restarting.
  EXPECT_EQ(m_started[0].parts, (std::vector<std::string>{"/P", "/UPDATE", "/R", "/ARGS"}));
  EXPECT_EQ(m_started[0].parameters, "/P /UPDATE /R /ARGS");
  // before_exit and exit run only after the installer has started, and in that order.
  EXPECT_EQ(m_events, (std::vector<std::string>{"start", "before exit", "exit"}));
}

// passive adds "/P", quiet adds "/S" and basic_ui adds neither. "/R /ARGS" and this run's
// arguments appear only when restarting. installer_args are always appended, unquoted, so "/D=C:\x
// y" keeps its space without quotes.
TEST_F(InstallerTest, SetupExecutableParametersFollowModeRestartAndArguments) {
  struct Case {
    InstallMode mode;
    bool restart;
    std::vector<std::string> current;
    std::vector<std::string> installer_args;
    std::string parameters;
  };
  const std::vector<Case> cases = {
      {InstallMode::passive, true, {}, {}, "/P /UPDATE /R /ARGS"},
      {InstallMode::passive, false, {}, {}, "/P /UPDATE"},
      {InstallMode::basic_ui, true, {}, {}, "/UPDATE /ARGS"},
      {InstallMode::basic_ui, false, {"--minimized"}, {}, "/UPDATE"},
      {InstallMode::quiet, true, {}, {}, "/S /UPDATE /R /ARGS"},
      {InstallMode::passive,
       true,
       {"--minimized", "C:\\My Files\\"},
       {},
       "/P /UPDATE /R /ARGS --minimized \"C:\\My Files\\\\\""},
      {InstallMode::quiet, true, {"a b"}, {"/D=C:\\x y", "--log"}, "/S /UPDATE /R /ARGS \"a b\" /D=C:\\x y --log"},
      {InstallMode::quiet, false, {"a b"}, {"/D=C:\\x y"}, "/S /UPDATE /D=C:\\x y"},
      {InstallMode::basic_ui, true, {"/S"}, {"extra"}, "/UPDATE /ARGS \"/S\" extra"},
  };
  for (const auto& c : cases) {
    InstallRequest r = request();
    r.install_mode = c.mode;
    r.restart_after_install = c.restart;
    // request() already holds "zephrune-desktop" as the first argument. It never shows in the
    // parameters because the first argument is skipped.
    r.current_args.insert(r.current_args.end(), c.current.begin(), c.current.end());
    r.installer_args = c.installer_args;
    m_started.clear();
    ASSERT_TRUE(install_update(r, kSetupExecutable, platform()).ok()) << c.parameters;
    ASSERT_EQ(m_started.size(), 1u);
    EXPECT_EQ(m_started[0].parameters, c.parameters);
    EXPECT_EQ(join_args(m_started[0].parts), m_started[0].parameters);
  }
  // Every hand-off made a folder of its own.
  EXPECT_EQ(entries_of(m_base).size(), cases.size());
}

// The file is System32\msiexec.exe under the Windows folder when there is one. With no folder, or
// one that is not valid UTF-8, it is a bare "msiexec.exe". After "/i" and the quoted path come the
// mode switch, "/promptrestart" and installer_args. With restart, AUTOLAUNCHAPP=True and
// LAUNCHAPPARGS follow, quoted by the property rules.
TEST_F(InstallerTest, WindowsInstallerPackageIsStartedThroughMsiexec) {
  struct Case {
    std::optional<std::string> windows_folder;
    InstallMode mode;
    bool restart;
    std::vector<std::string> current;
    std::vector<std::string> installer_args;
    std::string file;
    std::vector<std::string> parts_after_path;
  };
  const std::vector<Case> cases = {
      {"C:\\Windows",
       InstallMode::passive,
       true,
       {},
       {},
       "C:\\Windows\\System32\\msiexec.exe",
       {"/passive", "/promptrestart", "AUTOLAUNCHAPP=True", "LAUNCHAPPARGS=\"\""}},
      {std::nullopt,
       InstallMode::basic_ui,
       false,
       {"--minimized"},
       {"TARGETDIR=C:\\x"},
       "msiexec.exe",
       {"/qb+", "/promptrestart", "TARGETDIR=C:\\x"}},
      {"bad\xff",
       InstallMode::quiet,
       true,
       {"--minimized", "C:\\My Files\\"},
       {"/l*v", "log.txt"},
       "msiexec.exe",
       {"/quiet", "/promptrestart", "/l*v", "log.txt", "AUTOLAUNCHAPP=True",
        "LAUNCHAPPARGS=\"--minimized \"\"C:\\My Files\\\"\"\""}},
  };
  for (const auto& c : cases) {
    InstallRequest r = request();
    r.install_mode = c.mode;
    r.restart_after_install = c.restart;
    r.current_args.insert(r.current_args.end(), c.current.begin(), c.current.end());
    r.installer_args = c.installer_args;
    m_windows_folder = c.windows_folder;
    m_started.clear();
    ASSERT_TRUE(install_update(r, kWindowsInstaller, platform()).ok()) << c.file;
    ASSERT_EQ(m_started.size(), 1u);
    EXPECT_EQ(m_started[0].file, c.file);
    ASSERT_GE(m_started[0].parts.size(), 2u);
    EXPECT_EQ(m_started[0].parts[0], "/i");
    // The path goes in double quotes with nothing inside escaped.
    const std::string& quoted = m_started[0].parts[1];
    ASSERT_TRUE(quoted.size() > 2 && quoted.front() == '"' && quoted.back() == '"') << quoted;
    const fs::path installer = quoted.substr(1, quoted.size() - 2);
    EXPECT_EQ(installer.filename(), "Zephrune-0.3.0-installer.msi");
    // The .msi lies in an updater folder directly inside the temp folder.
    EXPECT_EQ(installer.parent_path().parent_path(), m_base);
    EXPECT_EQ(read_file(installer), std::string(kWindowsInstaller.begin(), kWindowsInstaller.end()));
    EXPECT_EQ(std::vector<std::string>(m_started[0].parts.begin() + 2, m_started[0].parts.end()), c.parts_after_path);
  }
  // With the worked example, the last part ends with a backslash and three double quotes.
  EXPECT_TRUE(m_started[0].parts.back().ends_with("\\\"\"\""));
}

TEST_F(InstallerTest, AFailedStartRemovesTheFolderAndLeavesTheProgramAsItWas) {
  m_start_result = Error{"no application is associated with the installer"};
  // The archive carries a second file, to show that the whole extracted folder is removed and not
  // only the installer.
  const Bytes archive = make_zip({{"readme.txt", "read me"}, {"setup.exe", "MZ", /*executable=*/true}});
  for (const Bytes& package : {kSetupExecutable, archive}) {
    m_events.clear();
    const Status status = install_update(request(), package, platform());
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.message(), "no application is associated with the installer");
    EXPECT_TRUE(entries_of(m_base).empty());
    // No clean-up without a started installer: the window and the handles stay.
    EXPECT_EQ(m_events, (std::vector<std::string>{"start"}));
  }
}

// The installer is chosen from the top level by its ".exe" or ".msi" ending and started where it
// was extracted. docs/setup.msi lies one level down and is never picked. The executable bit comes
// from the entry's stored mode.
TEST_F(InstallerTest, ArchiveInstallerIsExtractedAndStartedWhereItLies) {
  const Bytes package = make_zip({{"readme.txt", "read me"},
                                  {"docs/", ""},
                                  {"docs/setup.msi", "nested, not looked at"},
                                  {"Zephrune Setup.exe", "MZ extracted", /*executable=*/true}});
  ASSERT_TRUE(install_update(request(), package, platform()).ok());

  const fs::path folder = only_folder();
  EXPECT_TRUE(std::regex_match(folder.filename().string(), std::regex("Zephrune-0\\.3\\.0-updater-[A-Za-z0-9]{6}")));
  const fs::path installer = folder / "Zephrune Setup.exe";
  ASSERT_EQ(m_started.size(), 1u);
  EXPECT_EQ(m_started[0].file, installer.string());
  EXPECT_EQ(m_started[0].parameters, "/P /UPDATE /R /ARGS");
  EXPECT_EQ(read_file(installer), "MZ extracted");
  EXPECT_TRUE((fs::status(installer).permissions() & fs::perms::owner_exec) != fs::perms::none);
  EXPECT_EQ(read_file(folder / "readme.txt"), "read me");
  EXPECT_EQ(read_file(folder / "docs" / "setup.msi"), "nested, not looked at");
}

// Whichever installer comes first in the extracted folder's listing is used. The test mirrors that
// listing because the listing order is not fixed.
TEST_F(InstallerTest, ArchiveWithBothKindsUsesTheFirstInFolderListingOrder) {
  const Bytes package = make_zip({{"a.msi", "msi"}, {"b.exe", "exe"}, {"c.msi", "msi"}, {"d.exe", "exe"}});
  ASSERT_TRUE(install_update(request(), package, platform()).ok());
  const fs::path folder = only_folder();
  fs::path first;
  for (const auto& entry : entries_of(folder)) {
    const auto extension = entry.extension();
    if (extension == ".exe" || extension == ".msi") {
      first = entry;
      break;
    }
  }
  ASSERT_EQ(m_started.size(), 1u);
  if (first.extension() == ".exe") {
    EXPECT_EQ(m_started[0].file, first.string());
  } else {
    EXPECT_EQ(m_started[0].file, "msiexec.exe");
    EXPECT_EQ(m_started[0].parts[1], "\"" + first.string() + "\"");
  }
}

// Unlike a failed extraction, this failure leaves the extracted folder in place, and nothing is
// started.
TEST_F(InstallerTest, ArchiveWithoutAnInstallerOfExactlyThatNameFails) {
  // Upper case does not match, a leading dot is no extension, and subfolders are not searched.
  const Bytes package = make_zip({{"SETUP.EXE", "MZ"}, {".exe", "MZ"}, {"setup.Msi", "x"}, {"sub/setup.exe", "MZ"}});
  const Status status = install_update(request(), package, platform());
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.message(), "binary for the current target not found in the archive");
  const fs::path folder = only_folder();
  EXPECT_TRUE(fs::exists(folder / "SETUP.EXE"));
  EXPECT_TRUE(fs::exists(folder / "sub" / "setup.exe"));
  EXPECT_TRUE(m_events.empty());
}

TEST_F(InstallerTest, AFailedExtractionFailsWithTheReadersTextAndRemovesItsFolder) {
  // A single changed byte inside the stored data leaves the archive readable up to that entry, so
  // extraction fails on the checksum after a.txt has already been written.
  Bytes damaged = make_zip({{"a.txt", "first entry"}, {"setup.exe", "MZ stored body"}});
  const std::string marker = "MZ stored body";
  const auto at = std::search(damaged.begin(), damaged.end(), marker.begin(), marker.end());
  ASSERT_NE(at, damaged.end());
  *(at + 3) = 'X';
  struct Case {
    Bytes package;
    std::string message;
  };
  // The second fails after its first entry was written.
  for (const Case& c : {Case{bytes("PK\x03\x04"), "invalid Zip archive: Not a zip archive"},
                        Case{damaged, "invalid Zip archive: CRC error"}}) {
    const Status status = install_update(request(), c.package, platform());
    ASSERT_FALSE(status.ok()) << c.message;
    EXPECT_EQ(status.message(), c.message);
    EXPECT_TRUE(entries_of(m_base).empty()) << c.message;
  }
  EXPECT_TRUE(m_events.empty());
}

TEST_F(InstallerTest, ArchiveEntriesThatLeadOutOfTheFolderAreRefused) {
  // Each name leads out of the folder: upward twice, or from the root. Each is refused with the
  // same text, and no folder stays behind.
  for (const std::string name : {"../evil.exe", "a/../../evil.exe", "/tmp/zephrune-installer-evil.exe"}) {
    const Status status = install_update(request(), make_zip({{name, "MZ"}}), platform());
    ASSERT_FALSE(status.ok()) << name;
    EXPECT_EQ(status.message(), "invalid Zip archive: Invalid file path") << name;
  }
  EXPECT_FALSE(fs::exists(m_base / "evil.exe"));
  EXPECT_FALSE(fs::exists("/tmp/zephrune-installer-evil.exe"));
  EXPECT_TRUE(entries_of(m_base).empty());

  // ".." that stays inside is harmless.
  ASSERT_TRUE(install_update(request(), make_zip({{"docs/../setup.exe", "MZ"}}), platform()).ok());
  ASSERT_EQ(m_started.size(), 1u);
  EXPECT_EQ(fs::path(m_started[0].file).filename(), "setup.exe");
}

TEST_F(InstallerTest, AFailedInstallerWriteDeletesTheFile) {
  // A file-size limit makes the write fail part-way, as a full disk would.
  struct sigaction ignore {};
  struct sigaction previous {};
  ignore.sa_handler = SIG_IGN;
  // Ignoring SIGXFSZ turns a write past the limit into an error return instead of ending the
  // process.
  sigaction(SIGXFSZ, &ignore, &previous);
  rlimit original{};
  getrlimit(RLIMIT_FSIZE, &original);
  rlimit small = original;
  // Eight bytes is less than the executable body, so the write fails part-way.
  small.rlim_cur = 8;
  setrlimit(RLIMIT_FSIZE, &small);
  auto written = write_installer_file(request(), m_base, kSetupExecutable, ".exe");
  // The limit and the handler are put back at once, so later writes and the test output are not
  // cut short.
  setrlimit(RLIMIT_FSIZE, &original);
  sigaction(SIGXFSZ, &previous, nullptr);

  ASSERT_FALSE(written.ok());
  const fs::path folder = only_folder();
  // The failure text carries the system's error text with its number and the path of the file, in
  // quotes.
  EXPECT_EQ(written.message(),
            "File too large (os error 27) at path \"" + (folder / "Zephrune-0.3.0-installer.exe").string() + "\"");
  // The updater folder is kept, but the half-written file is deleted.
  EXPECT_TRUE(entries_of(folder).empty());
}

TEST_F(InstallerTest, InstallerFileGuardDeletesUnlessReleased) {
  auto kept = write_installer_file(request(), m_base, kSetupExecutable, ".msi");
  ASSERT_TRUE(kept.ok()) << kept.message();
  const fs::path kept_path = kept->path();
  EXPECT_EQ(kept_path.filename(), "Zephrune-0.3.0-installer.msi");
  // After release, the guard no longer deletes its file.
  kept->release();
  // Assigning an error destroys the guard the Result held.
  kept = Error{"replaced"};  // drops the released guard
  EXPECT_TRUE(fs::exists(kept_path));

  fs::path dropped_path;
  {
    auto dropped = write_installer_file(request(), m_base, kSetupExecutable, ".exe");
    ASSERT_TRUE(dropped.ok());
    // The guard moved out of the Result owns the file, and its destructor at the end of this block
    // deletes the file but not the folder.
    const InstallerFileGuard moved = std::move(dropped).value();
    dropped_path = moved.path();
    ASSERT_TRUE(fs::exists(dropped_path));
  }
  EXPECT_FALSE(fs::exists(dropped_path));
  EXPECT_TRUE(fs::exists(dropped_path.parent_path()));
}

TEST_F(InstallerTest, TakenFolderNamesAreSkippedAndTheGeneratorReseededBeforeTheFourthTry) {
  // A generator seeded the same way gives the same suffixes, so the first three names the function
  // will try are made in advance.
  TempNameGenerator twin(42);
  std::set<std::string> taken;
  for (int i = 0; i < 3; ++i) taken.insert("Zephrune-0.3.0-updater-" + twin.next_suffix());
  ASSERT_EQ(taken.size(), 3u);
  for (const auto& name : taken) fs::create_directory(m_base / name);

  TempNameGenerator generator(42);
  TempDirOptions options;
  options.generator = &generator;
  // After three taken names, the generator is re-seeded with 7, so the fourth try uses the first
  // suffix of TempNameGenerator(7).
  options.system_seed = [] { return std::optional<std::uint64_t>(7); };
  const auto folder = create_updater_temp_dir(request(), m_base, options);
  ASSERT_TRUE(folder.ok()) << folder.message();
  EXPECT_EQ(*folder, m_base / ("Zephrune-0.3.0-updater-" + TempNameGenerator(7).next_suffix()));
  EXPECT_TRUE(fs::is_directory(*folder));
}

TEST_F(InstallerTest, EveryNameTakenFailsWithTheBaseFolderBackslashesDoubled) {
  // A backslash in the base folder's name shows how the failure text writes it.
  const fs::path base = m_base / "odd\\name";
  fs::create_directory(base);
  TempNameGenerator twin(1);
  for (int i = 0; i < 5; ++i) fs::create_directory(base / ("Zephrune-0.3.0-updater-" + twin.next_suffix()));

  TempNameGenerator generator(1);
  TempDirOptions options;
  options.max_attempts = 5;
  options.generator = &generator;
  // With no seed to use, the generator goes on unchanged, so all five tries hit the prepared
  // names.
  options.system_seed = [] { return std::optional<std::uint64_t>(); };  // a failed re-seed goes on unchanged
  const auto folder = create_updater_temp_dir(request(), base, options);
  ASSERT_FALSE(folder.ok());
  // Only the base folder appears in the text, with its backslash doubled, and no generated name is
  // added.
  EXPECT_EQ(folder.message(), "too many temporary files exist at path \"" + m_base.string() + "/odd\\\\name\"");
  // No sixth folder was made.
  EXPECT_EQ(entries_of(base).size(), 5u);
}

TEST_F(InstallerTest, OtherFolderFailuresCarryTheAttemptedPath) {
  TempNameGenerator generator(3);
  TempDirOptions options;
  options.generator = &generator;
  const std::string expected_name = "Zephrune-0.3.0-updater-" + TempNameGenerator(3).next_suffix();
  // The text carries the full path that was tried, generated name included; here it is the first
  // suffix of seed 3.
  const auto missing = create_updater_temp_dir(request(), m_base / "missing", options);
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.message(),
            "No such file or directory (os error 2) at path \"" + (m_base / "missing" / expected_name).string() + "\"");

  // A version from the feed never places the folder anywhere but directly in the temp folder.
  InstallRequest r = request();
  // A version containing "../" is refused with the system's invalid-argument error, and nothing is
  // created.
  r.version = "../../escape";
  const auto escaping = create_updater_temp_dir(r, m_base);
  ASSERT_FALSE(escaping.ok());
  EXPECT_TRUE(escaping.message().starts_with("Invalid argument (os error 22) at path ")) << escaping.message();
  EXPECT_TRUE(entries_of(m_base).empty());
}

// Every suffix has six characters, and over 2000 draws all 62 letters and digits appear.
TEST(TempNameGenerator, DrawsSixCharactersFromAllSixtyTwo) {
  TempNameGenerator generator(99);
  std::set<char> seen;
  for (int i = 0; i < 2000; ++i) {
    const std::string suffix = generator.next_suffix();
    ASSERT_EQ(suffix.size(), 6u);
    seen.insert(suffix.begin(), suffix.end());
  }
  // 12,000 draws leave any one of 62 characters out with odds far below any real fault.
  EXPECT_EQ(seen.size(), 62u);
  EXPECT_TRUE(
      std::all_of(seen.begin(), seen.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)); }));
}

TEST_F(InstallerTest, PosixSpawnStartsTheFileWithThePartsAndReportsSpawnFailures) {
  const fs::path script = m_base / "installer.sh";
  const fs::path out = m_base / "args.txt";
  // Writes each argument framed on its own line, so spaces and quotes show.
  std::ofstream(script) << "#!/bin/sh\nfor a in \"$@\"; do printf '[%s]\\n' \"$a\"; done > " << out << ".tmp\nmv "
                        << out << ".tmp " << out << "\n";
  fs::permissions(script, fs::perms::owner_all);

  const std::vector<std::string> parts = {"/P", "/UPDATE", "\"C:\\My Files\\\\\""};
  // The parts reach the program one by one, not split again from the parameter text, so the quoted
  // part keeps its quotes and backslashes.
  ASSERT_TRUE(InstallerPlatform::start_with_posix_spawn(script.string(), join_args(parts), parts).ok());
  // Waits at most 500 × 10 ms = 5 s for the output.
  for (int i = 0; i < 500 && !fs::exists(out); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(read_file(out), "[/P]\n[/UPDATE]\n[\"C:\\My Files\\\\\"]\n");
  // Reaps the finished script without blocking.
  while (waitpid(-1, nullptr, WNOHANG) > 0) {
  }

  // Failures to spawn are reported at once, with the system's error text and number.
  const auto missing = InstallerPlatform::start_with_posix_spawn((m_base / "missing").string(), "", {});
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.message(), "No such file or directory (os error 2)");
  // The script loses its execute bit here.
  fs::permissions(script, fs::perms::owner_read | fs::perms::owner_write);
  const auto not_executable = InstallerPlatform::start_with_posix_spawn(script.string(), "", {});
  ASSERT_FALSE(not_executable.ok());
  EXPECT_EQ(not_executable.message(), "Permission denied (os error 13)");
}

TEST_F(InstallerTest, ThisSystemStartsAnAppImageAloneAndRefusesTheRestBeforeWriting) {
  InstallerPlatform here = platform();
  // On this system only an AppImage may start. Every other kind is refused with the format text
  // before anything is written, so the AppImage path given here is never reached.
  here.can_start = starts_on_this_system;
  here.appimage_path = [] { return std::optional<std::string>("/nonexistent/Zephrune.AppImage"); };
  const Bytes deb = bytes("!<arch>\ndebian-binary   0           0     0     100644  4         `\n2.0\n");
  for (const Bytes& package : {kSetupExecutable, kWindowsInstaller, make_zip({{"setup.exe", "MZ"}}), deb,
                               Bytes{0xED, 0xAB, 0xEE, 0xDB, 0x03, 0x00}}) {
    const Status status = install_update(request(), package, here);
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.message(), "invalid updater binary format");
  }
  EXPECT_TRUE(entries_of(m_base).empty());
  EXPECT_TRUE(m_events.empty());
  EXPECT_TRUE(starts_on_this_system(PackageKind::appimage));
}

// A copy that runs from an AppImage: marked as one, its executable inside the runtime's mount,
// $APPIMAGE naming the file (through a link, or not). The new release's start is recorded.
class AppImageTest : public InstallerTest {
 protected:
  void SetUp() override {
    InstallerTest::SetUp();
    // The base is made canonical so that paths reached through a link compare equal to the
    // expected ones.
    m_base = fs::canonical(m_base);
    m_mount = m_base / "mount";
    m_appimage = m_base / "apps" / "Zephrune.AppImage";
    fs::create_directories(m_appimage.parent_path());
    // The old release is given mode 755, so the tests can check that the replacement keeps it.
    std::ofstream(m_appimage) << "old release";
    fs::permissions(m_appimage, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                    fs::perms::others_read | fs::perms::others_exec);
    // The running executable is placed under the mount's usr/bin, inside the mount as the
    // replacement requires.
    fs::create_directories(m_mount / "usr" / "bin");
  }

  // appimage is the value of $APPIMAGE. start_and_watch records its wait in milliseconds in the
  // parameters field.
  InstallerPlatform here(std::optional<std::string> appimage) {
    InstallerPlatform out = platform();
    out.can_start = starts_on_this_system;
    out.appimage_path = [appimage] { return appimage; };
    out.appimage_mount = [this] { return std::optional<std::string>(m_mount.string()); };
    out.running_executable = [this] { return Result<fs::path>(m_mount / "usr" / "bin" / "zephrune-desktop"); };
    out.installer_kind = [] { return std::optional<std::string>("appimage"); };
    out.start_and_watch = [this](const std::string& file, const std::vector<std::string>& parts,
                                 std::chrono::milliseconds wait) {
      m_events.emplace_back("start");
      m_started.push_back({file, std::to_string(wait.count()), parts});
      return m_start_result;
    };
    return out;
  }

  // The files of the AppImage's folder, other than the AppImage itself.
  std::vector<fs::path> left_beside() {
    std::vector<fs::path> out;
    for (const auto& entry : entries_of(m_appimage.parent_path())) {
      if (entry != m_appimage) out.push_back(entry);
    }
    return out;
  }

  fs::path m_appimage;
  fs::path m_mount;
};

TEST_F(AppImageTest, TheRunningAppImageIsReplacedInOneStepAndStartedWithThisRunsArguments) {
  // $APPIMAGE may name the file through a link; the file itself is replaced.
  const fs::path link = m_base / "Zephrune-link.AppImage";
  fs::create_symlink(m_appimage, link);
  InstallRequest r = request();
  // The first argument is the old program's path and is left out of the new start; the rest are
  // passed as they are, spaces included.
  r.current_args = {"/old/path/zephrune", "--minimized", "two words"};
  ASSERT_TRUE(install_update(r, kAppImage, here(link.string())).ok());

  EXPECT_EQ(read_file(m_appimage), std::string(kAppImage.begin(), kAppImage.end()));
  EXPECT_EQ(fs::status(m_appimage).permissions() & fs::perms::all, fs::perms::owner_all | fs::perms::group_read |
                                                                       fs::perms::group_exec | fs::perms::others_read |
                                                                       fs::perms::others_exec);
  // The link stays a link: the file it names is replaced, and the start uses the file's own path.
  EXPECT_TRUE(fs::is_symlink(link));
  // Nothing of the private file it was written to, or of the old release, is left beside it.
  EXPECT_EQ(left_beside(), std::vector<fs::path>{});
  ASSERT_EQ(m_started.size(), 1u);
  EXPECT_EQ(m_started[0].file, m_appimage.string());
  EXPECT_EQ(m_started[0].parts, (std::vector<std::string>{"--minimized", "two words"}));
  EXPECT_EQ(m_started[0].parameters, "2000") << "the wait for the new release, in milliseconds";
  EXPECT_EQ(m_events, (std::vector<std::string>{"start", "before exit", "exit"}));
}

TEST_F(AppImageTest, ANewReleaseThatCannotStartGivesThePlaceBackAndLeavesTheProgramRunning) {
  // When the new release fails to start, the old file is put back, the text says so, and
  // before_exit and exit never run.
  m_start_result = Error{"Exec format error (os error 8)"};
  const Status status = install_update(request(), kAppImage, here(m_appimage.string()));
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.message(), "Exec format error (os error 8); the previous version was put back");
  ASSERT_EQ(m_started.size(), 1u);
  EXPECT_EQ(m_events, (std::vector<std::string>{"start"}));
  EXPECT_EQ(read_file(m_appimage), "old release");
  EXPECT_EQ(left_beside(), std::vector<fs::path>{});
}

// Through the platform's own start: the new release is a real program (a shell marked as an
// AppImage), told by this run's arguments what to do.
TEST_F(AppImageTest, TheOldReleaseIsKeptUntilTheNewOneShowsThatItRuns) {
  // A copy of /bin/sh with the AppImage mark written at the same offset as in kAppImage, so
  // detection takes it for an AppImage.
  std::string shell = read_file("/bin/sh");
  ASSERT_GT(shell.size(), 11u);
  shell.replace(8, 3, "AI\x02"sv);
  const Bytes package(shell.begin(), shell.end());
  const fs::path pid_file = m_base / "new-release.pid";
  struct Case {
    std::string script;
    std::string failure;  // empty: the new release counts as running
  };
  // The shell gets "-c script" as this run's arguments after the first. An exit with a failing
  // status, or a signal, inside the wait puts the old release back. An exit with status 0, or
  // still running when the wait is over, counts as running.
  const std::vector<Case> cases = {
      {"exit 1", "the new version ended with exit status 1 within 2 seconds; the previous version was put back"},
      {"kill -9 $$",
       "the new version was ended by signal 9 (Killed) within 2 seconds; the previous version was put back"},
      {"exit 0", ""},
      // Still running when the wait is over.
      {"echo $$ > " + pid_file.string() + ".tmp && mv " + pid_file.string() + ".tmp " + pid_file.string() +
           " && exec sleep 60",
       ""},
  };
  for (const Case& c : cases) {
    // Each case starts from the old release, because the successful cases replace it.
    std::ofstream(m_appimage, std::ios::trunc) << "old release";
    m_events.clear();
    InstallRequest r = request();
    r.current_args = {"zephrune-desktop", "-c", c.script};
    InstallerPlatform platform = here(m_appimage.string());
    // The real spawn-and-watch replaces the recording one, so no "start" event is logged.
    platform.start_and_watch = InstallerPlatform::start_and_watch_with_posix_spawn;
    const Status status = install_update(r, package, platform);
    if (c.failure.empty()) {
      EXPECT_TRUE(status.ok()) << c.script << ": " << status.message();
      EXPECT_EQ(read_file(m_appimage), shell) << c.script;
      EXPECT_EQ(m_events, (std::vector<std::string>{"before exit", "exit"})) << c.script;
    } else {
      ASSERT_FALSE(status.ok()) << c.script;
      EXPECT_EQ(status.message(), c.failure);
      EXPECT_EQ(read_file(m_appimage), "old release") << c.script;
      // The window stays and the page keeps its handles: no clean-up, no exit.
      EXPECT_TRUE(m_events.empty()) << c.script;
    }
    EXPECT_EQ(left_beside(), std::vector<fs::path>{}) << c.script;
  }
  // The one still running was left to run; it ends here.
  ASSERT_TRUE(fs::exists(pid_file));
  const pid_t running = std::stoi(read_file(pid_file));
  EXPECT_EQ(::kill(running, 0), 0) << "the new release was not running when the wait was over";
  ::kill(running, SIGKILL);
  ::waitpid(running, nullptr, 0);
}

// Each case changes one fact of an AppImage run, and each is refused with the same text, before
// any file is touched or any event is recorded.
TEST_F(AppImageTest, OnlyACopyThatRunsFromTheAppImageReplacesIt) {
  // What a copy that was not installed as an AppImage may find in its environment: the
  // variables of an AppImage program that started it, naming that program's file.
  const fs::path other = m_base / "apps" / "Editor.AppImage";
  std::ofstream(other) << "another program";
  const fs::path folder = m_base / "folder.AppImage";
  fs::create_directories(folder);
  struct Case {
    std::string label;
    std::function<void(InstallerPlatform&)> change;
  };
  // Each helper returns a change that replaces one member of the platform.
  const auto kind = [](std::optional<std::string> name) {
    return [name](InstallerPlatform& p) { p.installer_kind = [name] { return name; }; };
  };
  const auto mount = [](std::optional<std::string> path) {
    return [path](InstallerPlatform& p) { p.appimage_mount = [path] { return path; }; };
  };
  const auto executable = [](fs::path path) {
    return [path](InstallerPlatform& p) { p.running_executable = [path] { return Result<fs::path>(path); }; };
  };
  const auto appimage = [](std::optional<std::string> path) {
    return [path](InstallerPlatform& p) { p.appimage_path = [path] { return path; }; };
  };
  // The executable must lie strictly inside an absolute, existing $APPDIR. The folder itself does
  // not count, and neither does "mount-other", which only shares its start. $APPIMAGE must be
  // absolute and must name an existing file, not a folder.
  const std::vector<Case> cases = {
      {"a plain build", kind(std::nullopt)},
      {"the Debian package's program", kind("deb")},
      {"no $APPDIR", mount(std::nullopt)},
      {"an empty $APPDIR", mount("")},
      {"a relative $APPDIR", mount("mount")},
      {"a $APPDIR that does not exist", mount((m_base / "gone").string())},
      {"an executable outside $APPDIR", executable("/usr/bin/zephrune-desktop")},
      {"the $APPDIR folder itself as the executable", executable(m_mount)},
      {"an executable beside $APPDIR", executable(m_base / "mount-other" / "zephrune-desktop")},
      {"no executable",
       [](InstallerPlatform& p) { p.running_executable = [] { return Result<fs::path>(Error{"gone"}); }; }},
      {"no $APPIMAGE", appimage(std::nullopt)},
      {"an empty $APPIMAGE", appimage("")},
      {"a relative $APPIMAGE", appimage("apps/Editor.AppImage")},
      {"a $APPIMAGE that does not exist", appimage((m_base / "gone.AppImage").string())},
      {"a $APPIMAGE that is a folder", appimage(folder.string())},
  };
  for (const Case& c : cases) {
    InstallerPlatform platform = here(other.string());
    c.change(platform);
    const Status status = install_update(request(), kAppImage, platform);
    ASSERT_FALSE(status.ok()) << c.label;
    EXPECT_EQ(status.message(), "this copy was not installed as an AppImage, so it cannot replace itself") << c.label;
  }
  EXPECT_EQ(read_file(other), "another program");
  EXPECT_EQ(read_file(m_appimage), "old release");
  // The apps folder holds only the old release and the other program.
  EXPECT_EQ(entries_of(m_appimage.parent_path()).size(), 2u);
  EXPECT_TRUE(m_events.empty());
}

TEST_F(AppImageTest, AnAppImageThisUserMayNotReplaceIsLeftAloneWithTheSystemsReason) {
  // A folder this user may not write holds an AppImage they may not replace (root may).
  if (geteuid() == 0) GTEST_SKIP() << "root may write any folder";
  // With read and execute only, no file can be created in the folder, so the AppImage cannot be
  // replaced.
  fs::permissions(m_appimage.parent_path(), fs::perms::owner_read | fs::perms::owner_exec);
  const Status status = install_update(request(), kAppImage, here(m_appimage.string()));
  // Write access is given back before any ASSERT, so TearDown can still remove the folder.
  fs::permissions(m_appimage.parent_path(), fs::perms::owner_all);
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.message(), "Permission denied (os error 13) at path \"" + m_appimage.string() + "\"");
  EXPECT_EQ(read_file(m_appimage), "old release");
  EXPECT_EQ(left_beside(), std::vector<fs::path>{});
  EXPECT_TRUE(m_events.empty());
}

}  // namespace
}  // namespace zephrune::updater
